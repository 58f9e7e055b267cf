// SPDX-License-Identifier: MIT
// The words of the pack component (cPack.h): the text of names and paths, an
// entry record in memory, the exceptions it raises, its events, what its
// selection is asked, and an entry as List yields it.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pack/cPackManifest.h"
#include "platform/File.h"

namespace pack {

// The text of a name or path handed to and from the component. It keeps the
// whole text: paths on disk are not limited to 255 bytes, and only a name
// stored in an entry record is (format::kMaxNameLength; a longer one fails
// its file instead of being cut).
class ShortString {
public:
    ShortString() = default;
    ShortString(std::string_view text) : text_(text) {}
    ShortString(const std::string& text) : ShortString(std::string_view(text)) {}
    ShortString(const char* text) : ShortString(std::string_view(text)) {}

    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }
    friend bool operator==(const ShortString&, const ShortString&) = default;

private:
    std::string text_;
};

// How the pack operation records the folders of a file in its stored name.
enum class TPathOption : std::uint8_t { poNone = 0, poFullPath = 1, poRelative = 2 };

// In-memory form of one entry record. Name uses '/' between folders; the
// record on disk uses '\'.
struct TEntry {
    std::int32_t Size = 0;
    std::uint32_t Attr = 0;
    std::uint32_t Time = 0;
    ShortString Name;
};

// A file error that the pack component does not answer with a result.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A pack header block of another size than the one the component holds.
class EPackHeaderMismatch : public std::runtime_error {
public:
    EPackHeaderMismatch() : std::runtime_error("Pack Header size mismatch") {}
};

// Restored bytes that differ from what the pack's manifest records.
class EChecksumMismatch : public std::runtime_error {
public:
    explicit EChecksumMismatch(const std::string& name) : std::runtime_error(name + ": checksum mismatch") {}
};

// An entry's stored bytes that lie whole on one volume: `size` bytes at
// `offset` of `volume`, a descriptor of that volume of its own that stays
// open while this is held. They are read at their offsets
// (platform::File::OpenPart), so on any thread and without moving the pack's
// position.
struct TStoredBytes {
    std::shared_ptr<const platform::File> volume;
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

class TCustomPack;
// How the current entry compared with its manifest record.
enum class TEntryCheck : std::uint8_t {
    Unchecked,      // no manifest, or it does not describe this entry
    Passed,         // size and CRC as recorded
    Mismatch,       // size or CRC differ from the record
    NotInManifest,  // the manifest describes every file, but not this entry
};

using TOnIO = std::function<void(TCustomPack& Sender, ShortString& FileName)>;
using TOnProgress =
    std::function<void(TCustomPack& Sender, const ShortString& FileName, std::int32_t Percent, bool& Cancel)>;
using TOnPrepared = std::function<void(TCustomPack& Sender, std::vector<std::string>& PackList)>;
using TOnError = std::function<void(TCustomPack& Sender, const ShortString& FileName)>;
using TOnVolumeOpen = std::function<void(TCustomPack& Sender, platform::File& F)>;

// What the selection is asked about: an entry that Unpack meets, or a file
// that Pack finds from an item of Items.
struct TSelectQuery {
    // Unpack: the entry's stored name ('/' between folders). Pack: the
    // file's path, as the item spelled its folder.
    std::string Name;
    // Pack: the name the file is stored under ('/' between folders).
    // Unpack: the stored name again.
    std::string Stored;
    // Pack: the file-name mask of the item whose folder listed the file; ""
    // for a file found in a folder walk or named by its item.
    std::string Mask;
    bool Packing = false;
};
// Decides whether an entry is extracted, or a file found by Pack is packed.
// Called on the thread that runs Pack or Unpack, possibly more than once for
// one entry (when it is read ahead and again at its turn).
using TOnSelect = std::function<bool(const TCustomPack& Sender, const TSelectQuery& Query)>;

// A mask or name split for matching: folder (cut to 80 characters), base
// padded to 8 and extension padded to 12, both upper-case, '*' widened to '?'.
struct TMaskParts {
    std::string Folder;
    std::string Name8;
    std::string Ext12;
};

// How an entry's stored bytes are coded, as far as List can tell from their
// first bytes: a compressed file of either method (TPackLz), or Stored for
// bytes that are none (and on TCustomPack, which stores files unchanged).
enum class TStoredMethod : std::uint8_t { Stored, Lzrw1KH, Lzh };

// One entry as List yields it, in pack order.
struct TListedEntry {
    TEntry Entry;
    // The entry's record in the pack's manifest; none without a manifest or
    // for an entry it does not describe.
    const TManifestFile* Record = nullptr;
    TStoredMethod Method = TStoredMethod::Stored;
    // The original size that a compressed entry's header records (a damaged
    // one may record a negative size); -1 for Stored.
    std::int64_t OriginalSize = -1;
};
using TOnListed = std::function<void(const TListedEntry& Listed)>;

}  // namespace pack
