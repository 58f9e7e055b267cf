// SPDX-License-Identifier: MIT
// Unpacking ahead: while the entry whose events fire is restored, the entries
// after it are read from the open volume and restored on other threads into
// temporary files beside their targets (TCustomPack::RestoreAhead, which
// TPackLz answers with a TRestoreTask). Only what succeeded is used, at the
// entry's turn; anything else goes back to the entry's stored bytes and is
// restored there as on one thread. cPackLzAhead does the same for packing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "compression/LZRW1.h"
#include "pack/cPack.h"
#include "pack/cPackWorkers.h"

namespace pack {

// An entry read ahead of the one whose events fire.
struct TAheadEntry {
    TEntry entry;
    std::int64_t dataPos = 0;  // where its stored bytes start
    std::int32_t percentBefore = 0;
    std::int32_t percentAfter = 0;
    bool selected = false;
    ShortString target;  // where a selected entry is restored ahead (AheadTarget)
    TPackTargets::TLocation where;  // where the guard found its target (RestoreAhead)
    const TManifestFile* record = nullptr;  // the manifest record it is expected to match
    std::unique_ptr<TCustomPack::TRestoreAhead> work;
    std::int64_t bytes = 0;  // what its restoring ahead writes (as far as known)
    bool waitsForFolder = false;  // selected, but its folder is not made yet, nor any above it
};

// The entries TCustomPack::Unpack reads ahead, and what it does with them at
// their turn. It reads the pack's open volume and its state as the unpack
// driver does (a friend of TCustomPack).
class TUnpackAhead {
public:
    explicit TUnpackAhead(TCustomPack& pack) : pack_(pack) {}

    // Before the first entry: reads ahead when the component restores on
    // more than one thread.
    void Begin();
    // Drops every entry read ahead (stopping and removing their work).
    void Clear();
    // The next entry read ahead, if any, after reading further ahead while
    // the window has room.
    std::optional<TAheadEntry> Take();
    // Whether entries after the current one are being restored ahead.
    bool Restoring() const;
    // Extracts the current entry, read ahead as `ahead`, into `target` (which
    // OnOpen may have changed from `proposed`): puts what was restored ahead
    // in place, or else restores it from its stored bytes. `ahead` is reset
    // when the pack does not go on after the entries read ahead.
    bool Extract(std::optional<TAheadEntry>& ahead, ShortString& target, const ShortString& proposed);

private:
    // Once the window has room for a run, reads entries ahead while it has
    // room, up to the first that cannot be done ahead (its stored bytes run
    // onto the next volume, its record is damaged, its target is unsafe, or
    // it could not be started), which is left in the pack for its turn.
    void ReadAhead();
    bool ReadOne(TAheadEntry& a);
    // Starts restoring a selected entry read ahead whose folder is made;
    // false when that cannot be done.
    bool Start(TAheadEntry& a);
    void StartWaiting(const std::string& target);
    // At its turn: puts an entry restored ahead in place; false when that
    // cannot be done (nothing was changed).
    bool Place(TAheadEntry& ahead, const ShortString& target);
    void Seek(std::int64_t position);

    // Entries read ahead at most; 0: none. Reading ahead also stops once the
    // entries read ahead are to restore kBytes or more: what they write
    // waits beside the targets until each entry's turn. The bounds leave
    // room for the threads to take the longest entries first and for a long
    // entry not to hold up the rest.
    static constexpr std::size_t kEntries = 64;
    static constexpr std::size_t kRun = 8;  // entries read ahead at least at once
    static constexpr std::int64_t kBytes = 64 << 20;

    TCustomPack& pack_;
    std::deque<TAheadEntry> entries_;
    // The manifest cursor moved along the entries read ahead.
    std::optional<TManifestCursor> cursor_;
    std::size_t window_ = 0;
    bool stopped_ = false;          // the next entry waits for its turn
    std::size_t renamedInARow_ = 0;  // targets that OnOpen changed, in a row
};

// Restores one entry on a worker: reads its compressed form where it lies in
// the pack, restores it into a temporary file beside its target (or in the
// folder it waits in) and stamps it there; Commit() later puts it in place.
class TRestoreTask : public TAheadTask {
public:
    struct Job {
        TStoredBytes stored;  // the compressed form
        std::string target;  // for messages
        platform::NameIn at;  // the target in its open folder, when that is made
        // Else the open folder the restored file waits in until its own is made.
        std::shared_ptr<const platform::Folder> waitIn;
        platform::OutputRules rules;
        bool check = false;  // compute the CRC of the restored bytes
        std::function<void(platform::File&)> stamp;  // dates the restored file
    };
    explicit TRestoreTask(Job job);

    // After Wait: whether the entry was restored, and the CRC and count of
    // the restored bytes (the CRC only when asked for).
    bool ok() const { return ok_; }
    std::uint32_t crc() const { return crc_; }
    std::int64_t size() const { return size_; }
    // Puts the restored file in place at `at`; false when that fails (also
    // when `at` is another place than the one it was restored for).
    bool Commit(const platform::NameIn& at);

private:
    void Run() override;

    Job job_;
    compression::Tlzrw1 lz_;
    bool ok_ = false;
    std::uint32_t crc_ = 0;
    std::int64_t size_ = 0;
};

// Sets `lz` to decompress the stored bytes where they lie in the pack; its
// messages name the pack's volume.
void ReadStoredBytes(compression::Tlzrw1& lz, const TStoredBytes& stored);

}  // namespace pack
