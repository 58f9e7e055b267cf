// SPDX-License-Identifier: MIT
// TCustomPack's volumes: the volume header and pack header block read and
// written, entry records read, the stored bytes read and passed over across
// volumes with the next-disk prompt, and the volumes being written set aside
// and given their names.
#include "pack/cPack.h"

#include <algorithm>
#include <cstdio>

#include "pack/cPackPositions.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "platform/Hooks.h"

namespace pack {

namespace {
constexpr char kSeparator = '/';
constexpr const char* kNextDiskText = "Please, insert next disk [%d]";
constexpr const char* kNextDiskTitle = "Information";
// A volume follows a symbolic link at its name (a drive folder may link the
// name to where the volume belongs) and is always a regular file.
constexpr platform::OutputRules kVolumeRules {platform::OutputRules::Link::Follow,
                                              platform::OutputRules::Special::Refuse};
// The buffer that a volume being read is read through.
constexpr std::size_t kVolumeReadBuffer = 64 << 10;

// Why the volume `path` could not be opened, `error` being the system's text:
// a name that holds no regular file is said so (the open refused it).
std::string OpenFailureText(const std::string& path, const std::string& error) {
    switch (platform::StatusOf(path).kind) {
        case platform::FileKind::Directory: return "a folder, not a pack volume";
        case platform::FileKind::Other: return "not a regular file";
        default: return error;
    }
}

std::string NextDiskText(std::int32_t disk) {
    char text[64];
    std::snprintf(text, sizeof text, kNextDiskText, static_cast<int>(disk));
    return text;
}
}  // namespace

// ---- the volume format ------------------------------------------------------

// The header is checked before volume 1's pack header block is read, so a
// file that is no volume of this pack leaves no block behind in the component.
bool TCustomPack::ReadVolumeHeader(platform::File& F) {
    ForgetReadVolume();
    F.OpenRegular(VolumeName());  // a FIFO or device is no volume (and is never waited on)
    const std::string openFailure = F.IsOpen() ? std::string() : platform::LastErrorText();
    if (OnVolumeOpen) OnVolumeOpen(*this, F);
    // The records are small and read one after another: a buffer saves a
    // read per field and a seek per entry. (Unbuffered, it reads the same.)
    F.BufferReads(kVolumeReadBuffer);
    std::uint8_t header[format::kVolumeHeaderSize];
    if (!F.IsOpen()) return RefuseVolume(F, OpenFailureText(VolumeName(), openFailure));
    if (F.Read(header, sizeof header) != static_cast<std::int64_t>(sizeof header))
        return RefuseVolume(F, "too short to be a pack volume");
    if (!std::equal(format::kSignature.begin(), format::kSignature.end(), header))
        return RefuseVolume(F, "not a pack volume (no PCK10 signature)");
    const auto number = static_cast<std::int32_t>(format::GetU32(header + format::kVolumeNumberOffset));
    if (number != Disk_)
        return RefuseVolume(F, "volume " + std::to_string(number) + " where volume " + std::to_string(Disk_) +
                                   " was expected");
    // Volume 1 gives the stamp, so it always matches there (even a NaN).
    const double stamp = format::GetDouble(header + format::kStampOffset);
    if (Disk_ != 1 && stamp != Stamp_) return RefuseVolume(F, "a volume of another pack");
    if (Disk_ == 1) {
        Stamp_ = stamp;
        if (!ReadPackHeaderBlock(F)) return RefuseVolume(F, "its pack header block is cut short");
    }
    return true;
}

bool TCustomPack::RefuseVolume(platform::File& F, std::string reason) {
    FailureReason_ = std::move(reason);
    F.Close();
    return false;
}

// Volume 1's pack header block: allocated and owned when the component holds
// none, otherwise it must have the size of the one it holds. A block that is
// cut short is not kept.
bool TCustomPack::ReadPackHeaderBlock(platform::File& F) {
    HeaderBlockRead_ = false;
    std::uint8_t sizeField[format::kHeaderBlockSizeField];
    if (F.Read(sizeField, sizeof sizeField) != static_cast<std::int64_t>(sizeof sizeField)) return false;
    std::uint16_t n = format::GetU16(sizeField);
    if (n == 0) return true;
    bool allocated = PackHeaderSize_ == 0;
    if (allocated) {
        PackHeader_ = new std::uint8_t[n];
        PackHeaderSize_ = n;
        PackHeaderOwned_ = true;
    } else if (PackHeaderSize_ != n) {
        throw EPackHeaderMismatch();
    }
    bool ok = F.Read(PackHeader_, PackHeaderSize_) == PackHeaderSize_;
    if (!ok && allocated) FreePackHeader();
    HeaderBlockRead_ = ok;
    return ok;
}

bool TCustomPack::WriteVolumeHeader(platform::File& F) {
    if (Disk_ == 1) Stamp_ = platform::NowStamp();
    std::uint8_t header[format::kVolumeHeaderSize] = {};
    {
        // What the disk holds now; any error here just means "not this pack".
        platform::File existing;
        if (existing.OpenRegular(VolumeName()) &&
            existing.Read(header, sizeof header) == static_cast<std::int64_t>(sizeof header) &&
            std::equal(format::kSignature.begin(), format::kSignature.end(), header) &&
            format::GetDouble(header + format::kStampOffset) == Stamp_) {
            F.Close();
            return false;
        }
    }
    std::fill(std::begin(header), std::end(header), 0);
    std::copy(format::kSignature.begin(), format::kSignature.end(), header);
    format::PutDouble(header + format::kStampOffset, Stamp_);
    format::PutU32(header + format::kVolumeNumberOffset, static_cast<std::uint32_t>(Disk_));
    // The volume is written under a temporary name in its folder, so that
    // whatever the name holds stays until the volume is complete.
    if (!Volume_->Open(VolumeName(), F, kVolumeRules)) return false;
    bool ok = F.Write(header, sizeof header) == static_cast<std::int64_t>(sizeof header);
    if (Disk_ == 1) {
        std::uint8_t sizeField[format::kHeaderBlockSizeField];
        format::PutU16(sizeField, PackHeaderSize_);
        ok = F.Write(sizeField, sizeof sizeField) == static_cast<std::int64_t>(sizeof sizeField) && ok;
        if (PackHeaderSize_ > 0) ok = F.Write(PackHeader_, PackHeaderSize_) == PackHeaderSize_ && ok;
    }
    if (!ok) Volume_->Discard();
    return ok;
}

bool TCustomPack::CloseVolume(platform::File& F) {
    NameCompleteVolumes();
    return Volume_->IsOpen() ? Volume_->Commit() : F.Close();
}

bool TCustomPack::SetVolumeAside(platform::File& F) {
    if (!Volume_->IsOpen()) return F.Close();
    if (!Volume_->Finish()) return false;
    CompleteVolumes_.push_back(std::move(Volume_));
    Volume_ = std::make_unique<platform::ReplacingOutput>();
    return true;
}

// Each volume's target was taken when it was opened (through a link at
// PackFileName, where it pointed then), so each goes where it was written.
void TCustomPack::NameCompleteVolumes() {
    for (auto& volume : CompleteVolumes_)
        if (!volume->Commit()) throw EInOutError("Cannot close " + VolumeName());
    CompleteVolumes_.clear();
}

void TCustomPack::DiscardVolumes() {
    Volume_->Discard();
    CompleteVolumes_.clear();  // each removes its temporary file
}

// A record that is cut short, or whose Size is negative, is refused: it gives
// False, and Unpack ends there instead of guessing where a next record starts.
// At the end of the volume the read finds no record, and that gives False too.
bool TCustomPack::ReadEntry(TEntry& entry, platform::File& F) {
    std::uint8_t fixed[format::kEntryFixedSize];
    if (F.Read(fixed, sizeof fixed) != static_cast<std::int64_t>(sizeof fixed)) return false;
    entry.Size = static_cast<std::int32_t>(format::GetU32(fixed + format::kEntrySizeOffset));
    entry.Attr = format::GetU32(fixed + format::kEntryAttrOffset);
    entry.Time = format::GetU32(fixed + format::kEntryTimeOffset);
    std::size_t length = fixed[format::kEntryNameLengthOffset];
    std::string name(length, '\0');
    if (length > 0 && F.Read(name.data(), length) != static_cast<std::int64_t>(length)) return false;
    std::replace(name.begin(), name.end(), format::kStoredSeparator, kSeparator);
    entry.Name = name;
    return entry.Size >= 0;
}

// ---- reading the open volume ---------------------------------------------------

std::shared_ptr<const platform::File> TCustomPack::VolumeReader() {
    if (!VolumeReader_) {
        auto reader = std::make_shared<platform::File>();
        if (!reader->Duplicate(PackFile)) return nullptr;
        VolumeReader_ = std::move(reader);
    }
    return VolumeReader_;
}

std::int64_t TCustomPack::ReadVolumeSize() const {
    // A volume being read does not change; its size is read once.
    if (ReadVolumeSize_ < 0) ReadVolumeSize_ = SizeOf(PackFile);
    return ReadVolumeSize_;
}

void TCustomPack::ForgetReadVolume() {
    ReadVolumeSize_ = -1;
    VolumeReader_.reset();
}

std::optional<TStoredBytes> TCustomPack::TakeStoredBytes() {
    if (!StoredOffer_) return std::nullopt;
    TStoredBytes stored {VolumeReader(), *StoredOffer_, Entry_.Size};
    if (!stored.volume || !PackFile.Seek(stored.offset + stored.size)) return std::nullopt;
    StoredOffer_.reset();
    StoredTaken_ = true;
    return stored;
}

std::int32_t TCustomPack::VolumePercent() const {
    std::int64_t size = ReadVolumeSize();
    if (size <= 0) return 100;
    return static_cast<std::int32_t>(std::min<std::int64_t>(PositionOf(PackFile), size) * 100 / size);
}

void TCustomPack::SkipData(platform::File& F, std::int64_t Count) {
    std::int64_t size = SizeOf(F);
    std::int64_t pos = PositionOf(F);
    while (!Cancelled_ && pos + Count > size) {
        Count -= size - pos;
        if (RequestNextDisk(true, F)) {
            size = SizeOf(F);
            pos = PositionOf(F);
        }
    }
    if (!Cancelled_ && !F.Seek(pos + Count)) throw EInOutError("Cannot seek in " + VolumeName());
}

void TCustomPack::ReadData(platform::File& F, std::uint8_t* Buf, std::int64_t Count) {
    try {
        std::int64_t got = F.Read(Buf, static_cast<std::size_t>(Count));
        while (!Cancelled_ && got < Count) {
            if (got < 0) throw EInOutError("Cannot read from " + VolumeName());
            Count -= got;
            Buf += got;
            got = RequestNextDisk(true, F) ? F.Read(Buf, static_cast<std::size_t>(Count)) : 0;
        }
    } catch (const std::exception&) {
        // A read error inside stored bytes is reported only through Cancelled.
        Cancelled_ = true;
    }
}

// When writing, the complete volume waits under its temporary name while the
// next disk is asked for: Cancel leaves what its name held (the volume is
// removed with the pack), and OK gives it its name before the next volume is
// written, unless every volume waits for the pack to be complete.
bool TCustomPack::RequestNextDisk(bool Reading, platform::File& F) {
    if (!(Reading ? F.Close() : SetVolumeAside(F))) throw EInOutError("Cannot close " + VolumeName());
    ++Disk_;
    platform::MessageBoxRequest request;
    request.title = kNextDiskTitle;
    request.text = NextDiskText(Disk_);
    request.icon = platform::MsgIcon::Information;
    request.buttons = platform::MsgButtons::OkCancel;
    do {
        if (platform::ShowMessageBox(request) != platform::MsgResult::Ok) {
            Cancelled_ = true;
            return false;
        }
        if (Reading) {
            ReadVolumeHeader(F);
        } else {
            if (!VolumesStayReachable) NameCompleteVolumes();
            WriteVolumeHeader(F);
        }
    } while (!F.IsOpen());
    return true;
}

}  // namespace pack
