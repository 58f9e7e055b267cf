// SPDX-License-Identifier: MIT
// Unpacking ahead: the window of entries read ahead of the one whose events
// fire, starting their work, and putting it in place at each entry's turn;
// and the task that restores one entry on a worker for TPackLz.
#include "pack/cPackUnpackAhead.h"

#include <algorithm>

#include "pack/cPackPositions.h"

namespace pack {

void TUnpackAhead::Begin() {
    window_ = pack_.RestoreAheadThreads() > 1 ? kEntries : 0;
    stopped_ = false;
    renamedInARow_ = 0;
}

void TUnpackAhead::Clear() { entries_.clear(); }

std::optional<TAheadEntry> TUnpackAhead::Take() {
    if (window_ > 0 && !stopped_) ReadAhead();
    if (entries_.empty()) {
        // The next entry is read at its turn; reading ahead goes on after it.
        stopped_ = false;
        return std::nullopt;
    }
    std::optional<TAheadEntry> next(std::move(entries_.front()));
    entries_.pop_front();
    return next;
}

bool TUnpackAhead::Restoring() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const TAheadEntry& a) { return a.work != nullptr; });
}

void TUnpackAhead::Seek(std::int64_t position) {
    if (!pack_.PackFile.Seek(position)) throw EInOutError("Cannot seek in " + pack_.VolumeName());
}

void TUnpackAhead::ReadAhead() {
    // With nothing read ahead, the manifest cursor stands where the entries
    // read ahead start.
    if (entries_.empty()) {
        cursor_.reset();
        if (pack_.Cursor_) cursor_.emplace(*pack_.Cursor_);
    }
    std::int64_t bytes = 0;
    for (const TAheadEntry& a : entries_) bytes += a.bytes;
    // Entries are read ahead in runs, whose folders are looked at once per
    // run; short ones, so that the threads always find entries to restore.
    if (!entries_.empty() && entries_.size() + kRun > window_) return;
    platform::File& F = pack_.PackFile;
    while (entries_.size() < window_ && bytes < kBytes && F.IsOpen() && PositionOf(F) < pack_.ReadVolumeSize()) {
        const std::int64_t start = PositionOf(F);
        TAheadEntry a;
        if (!ReadOne(a)) {
            a.work.reset();
            Seek(start);
            stopped_ = true;
            return;
        }
        bytes += a.bytes;
        entries_.push_back(std::move(a));
    }
}

// The entry's stored bytes must lie on this volume: reading ahead never
// asks for a disk.
bool TUnpackAhead::ReadOne(TAheadEntry& a) {
    platform::File& F = pack_.PackFile;
    if (!pack_.ReadEntry(a.entry, F)) return false;
    a.dataPos = PositionOf(F);
    const std::int64_t end = a.dataPos + a.entry.Size;
    if (end > pack_.ReadVolumeSize()) return false;
    a.percentBefore = pack_.VolumePercent();
    std::optional<TManifestCursor> cursor = cursor_;
    if (cursor) a.record = cursor->Next(a.entry.Name);
    a.selected = pack_.Selects(a.entry);
    if (a.selected) {
        a.target = pack_.AheadTarget(pack_.TargetOf(a.entry));
        pack_.Targets_.SetDirectory(pack_.Directory);
        a.where = pack_.Targets_.Locate(a.target);
        if (a.where.place == TFolderPlace::Outside) return false;
        // A folder not made yet may be made by OnOpen (or CreateFolders)
        // before the entry's turn: the entry is restored meanwhile in the
        // nearest folder above that is made. Without one, it is started once
        // its folder is made (or restored at its turn), and those after it
        // can still be done ahead.
        a.waitsForFolder = a.where.place == TFolderPlace::NotMade && !a.where.madeAbove;
        if (!a.waitsForFolder) {
            pack_.TargetChecked(a.target);
            if (!Start(a)) return false;
        }
    }
    if (!F.Seek(end)) return false;
    a.percentAfter = pack_.VolumePercent();
    if (cursor) cursor_.emplace(*cursor);
    return true;
}

bool TUnpackAhead::Start(TAheadEntry& a) {
    TStoredBytes stored {pack_.VolumeReader(), a.dataPos, a.entry.Size};
    if (!stored.volume) return false;
    a.work = pack_.RestoreAhead(a.entry, a.record, a.target, a.where, std::move(stored));
    if (!a.work) return false;
    a.bytes = a.record ? static_cast<std::int64_t>(a.record->Size) : a.entry.Size;
    return true;
}

// The folder of `target` and those above it are made: the entries read ahead
// that wait for one of these start now.
void TUnpackAhead::StartWaiting(const std::string& target) {
    const std::string made = platform::DirectoryOf(target);
    for (TAheadEntry& a : entries_) {
        if (!a.waitsForFolder) continue;
        const std::string folder = platform::DirectoryOf(a.target);
        const bool madeNow = made.compare(0, folder.size(), folder) == 0 &&
                             (made.size() == folder.size() || made[folder.size()] == '/');
        if (!madeNow) continue;
        a.where = pack_.Targets_.Locate(a.target);
        if (a.where.place != TFolderPlace::Inside) continue;
        a.waitsForFolder = false;
        // One that cannot be started is restored at its turn.
        Start(a);
    }
}

bool TUnpackAhead::Place(TAheadEntry& ahead, const ShortString& target) {
    if (!ahead.work || !(target == ahead.target) || ahead.record != pack_.EntryRecord_ ||
        pack_.EntryCheck_ == TEntryCheck::NotInManifest)
        return false;
    TPackTargets& targets = pack_.Targets_;
    targets.SetDirectory(pack_.Directory);
    const TPackTargets::TLocation where = targets.Locate(target, pack_.CreateFolders);
    if (where.place != TFolderPlace::Inside) return false;
    std::uint32_t crc = 0;
    std::int64_t size = 0;
    try {
        if (!ahead.work->Wait(crc, size)) return false;
    } catch (const std::exception&) {
        // Letting messages run raised (an interrupt request): the entry is
        // restored here instead, where that is seen again.
        return false;
    }
    pack_.BeginEntryCheck(pack_.EntryRecord_);
    pack_.TakeEntryCheck(crc, size);
    return pack_.FinishEntryCheck() && targets.StillInPlace(where) && ahead.work->Commit(where.at);
}

// An entry restored ahead that cannot be put in place as it is goes back to
// its stored bytes and is restored here.
bool TUnpackAhead::Extract(std::optional<TAheadEntry>& ahead, ShortString& target, const ShortString& proposed) {
    if (Place(*ahead, target)) {
        pack_.EntryRestored(target);
        return true;
    }
    // A handler that names its own targets (entry after entry) gets none
    // restored ahead: the work would be done twice.
    renamedInARow_ = target == ahead->target ? 0 : renamedInARow_ + 1;
    if (renamedInARow_ >= 2) window_ = 0;
    // The entry is restored from its stored bytes, then the pack goes on
    // after the entries read ahead, unless that reading failed or reading
    // ahead has ended (their work is then dropped, and they are read again).
    platform::File& F = pack_.PackFile;
    const std::int64_t resume = PositionOf(F);
    const std::int32_t disk = pack_.Disk_;
    ahead->work.reset();
    // The entries read ahead that wait for this entry's folder (made by OnOpen,
    // say) start now, while this one is restored here.
    if (window_ > 0 && pack_.TargetPlace(target) == TFolderPlace::Inside) StartWaiting(target);
    Seek(ahead->dataPos);
    const bool ok = pack_.ExtractTo(target, proposed);
    if (window_ > 0 && !pack_.Cancelled_ && F.IsOpen() && pack_.Disk_ == disk &&
        PositionOf(F) == ahead->dataPos + pack_.Entry_.Size) {
        Seek(resume);
    } else {
        entries_.clear();
        stopped_ = false;
        ahead.reset();
    }
    return ok;
}

// ---- a restore on a worker --------------------------------------------------------

void ReadStoredBytes(compression::Tlzrw1& lz, const TStoredBytes& stored) {
    lz.InputFile = stored.volume->Path();
    lz.SetInputPart(*stored.volume, stored.offset, stored.size);
}

TRestoreTask::TRestoreTask(Job job) : job_(std::move(job)) {
    lz_.OutputFile = job_.target;
    lz_.OutputAt = job_.at;
    lz_.OutputRules = job_.rules;
    lz_.HoldOutput = true;
    lz_.HoldIn = job_.waitIn;
    lz_.Threads = 1;
    lz_.OnMessages = [this] { Step(); };
    lz_.OnPlainData = [this](const std::uint8_t* data, std::size_t count) {
        if (job_.check) crc_ = Crc32(crc_, data, count);
        size_ += static_cast<std::int64_t>(count);
    };
    lz_.OnOutputReady = job_.stamp;
}

void TRestoreTask::Run() {
    ReadStoredBytes(lz_, job_.stored);
    try {
        lz_.Decompress();
        ok_ = true;
    } catch (const std::exception&) {
        // Restored again at its turn on the calling thread, which reports it.
    }
}

bool TRestoreTask::Commit(const platform::NameIn& at) {
    if (job_.waitIn) return lz_.CommitHeldOutput(at);
    if (at.folder != job_.at.folder || at.name != job_.at.name) {
        lz_.DiscardHeldOutput();
        return false;
    }
    return lz_.CommitHeldOutput();
}

}  // namespace pack
