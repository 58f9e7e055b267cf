// vpack verbs for packs: list, extract, test and create. Each runs the pack
// component (TPackLz, or TCustomPack with --plain / --mode store) with a
// progress line on a terminal and the next-disk prompt asked on the terminal.
// With --volume DIR (repeated), the folders stand for the disks: the prompt is
// answered by making the next folder's volume appear under the pack's name in
// a private "drive" folder, so the component reads and writes every volume
// through its one PackFileName exactly as it would on removable disks.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pack/cPackLz.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "tools/vpack/Terminal.h"
#include "tools/vpack/Verbs.h"

namespace vpack {

namespace {

namespace fs = std::filesystem;
using pack::ShortString;
using pack::TCustomPack;

constexpr const char* kListUsage =
    "usage: vpack list [--volume DIR]... PACK\n"
    "\n"
    "Lists the entries of a pack in pack order: size, stored size, method,\n"
    "attributes, date and time, stored name; then a total.\n";
constexpr const char* kExtractUsage =
    "usage: vpack extract [-C DIR] [--item MASK]... [--exclude MASK]... [--plain] [--volume DIR]... PACK\n"
    "\n"
    "Extracts the entries of PACK into DIR (default: the current folder), with\n"
    "their dates, times and read-only attributes. Folders named by the entries\n"
    "are created inside DIR; an entry whose name would leave DIR fails.\n"
    "  --item MASK     extract only entries matching MASK (8.12 masks, * and ?)\n"
    "  --exclude MASK  never extract entries matching MASK\n"
    "  --plain         the pack's entries are stored uncompressed\n"
    "  --volume DIR    folder holding volume 1, 2, ... (PACK is then the pack's file name)\n";
constexpr const char* kTestUsage =
    "usage: vpack test [--plain] [--volume DIR]... PACK\n"
    "\n"
    "Decompresses every entry of PACK to nowhere and reports each failure.\n";
constexpr const char* kCreateUsage =
    "usage: vpack create [--mode good|fast|auto|store] [--volume-size BYTES]\n"
    "                    [--path-option none|full|relative] [--exclude MASK]...\n"
    "                    [--volume DIR]... PACK PATH_OR_MASK...\n"
    "\n"
    "Writes PACK from files: a folder adds every file below it, a mask such as\n"
    "dir/*.txt the matching files of that folder, a file name that file.\n"
    "  --mode           good (LZH, default), fast (LZRW1/KH), auto, store (uncompressed)\n"
    "  --volume-size    room of each volume; default: the free space of the disk\n"
    "  --path-option    stored names: relative to the folder given (default),\n"
    "                   none (file name alone) or full (absolute path)\n"
    "  --exclude MASK   leave out matching files (a mask without folder: in any folder)\n"
    "  --volume DIR     folder receiving volume 1, 2, ... (PACK is then the pack's file name)\n";

// Options shared by the verbs; each verb accepts only its own.
struct Options {
    std::string directory;
    std::vector<std::string> items, excludes, volumes, operands;
    bool plain = false;
    std::optional<compression::TCompressMode> mode;  // nullopt with store
    bool store = false;
    std::int64_t volumeSize = 0;
    pack::TPathOption pathOption = pack::TPathOption::poRelative;
};

enum Allow : unsigned { kDir = 1, kItems = 2, kExcludes = 4, kPlain = 8, kVolumes = 16, kCreate = 32 };

bool ParseVolumeSize(const std::string& text, std::int64_t& size) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v <= 0) return false;
    size = v;
    return true;
}

// Parses `args`; returns an exit status when the verb must end at once
// (help, usage error), otherwise nullopt.
std::optional<int> Parse(const Args& args, unsigned allow, const char* usage, Options& o) {
    bool ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (ended || a.empty() || a[0] != '-' || a == "-") {
            o.operands.push_back(a);
        } else if (a == "--") {
            ended = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return kExitOk;
        } else if ((allow & kDir) && a == "-C") {
            if (!value(o.directory)) return UsageError("-C needs a folder");
        } else if ((allow & kItems) && a == "--item") {
            if (!value(v)) return UsageError("--item needs a mask");
            o.items.push_back(v);
        } else if ((allow & kExcludes) && a == "--exclude") {
            if (!value(v)) return UsageError("--exclude needs a mask");
            o.excludes.push_back(v);
        } else if ((allow & kPlain) && a == "--plain") {
            o.plain = true;
        } else if ((allow & kVolumes) && a == "--volume") {
            if (!value(v)) return UsageError("--volume needs a folder");
            o.volumes.push_back(v);
        } else if ((allow & kCreate) && a == "--mode") {
            if (!value(v)) return UsageError("--mode needs good, fast, auto or store");
            using compression::TCompressMode;
            if (v == "good") o.mode = TCompressMode::Good;
            else if (v == "fast") o.mode = TCompressMode::Fast;
            else if (v == "auto") o.mode = TCompressMode::Auto;
            else if (v == "store") o.store = true;
            else return UsageError("unknown mode '" + v + "'");
        } else if ((allow & kCreate) && a == "--volume-size") {
            if (!value(v) || !ParseVolumeSize(v, o.volumeSize)) return UsageError("--volume-size needs a number of bytes");
        } else if ((allow & kCreate) && a == "--path-option") {
            if (!value(v)) return UsageError("--path-option needs none, full or relative");
            if (v == "none") o.pathOption = pack::TPathOption::poNone;
            else if (v == "full") o.pathOption = pack::TPathOption::poFullPath;
            else if (v == "relative") o.pathOption = pack::TPathOption::poRelative;
            else return UsageError("unknown path option '" + v + "'");
        } else {
            return UsageError("unknown option '" + a + "'");
        }
    }
    return std::nullopt;
}

// Stands for the drive that takes one disk after the other. Without volume
// folders the pack's name is used as given and the prompt goes to the
// terminal; with them, a private folder holds a link under the pack's name
// that each answer points at the next folder's volume.
class Drive {
public:
    Drive(const std::string& pack, const std::vector<std::string>& volumes, ProgressLine& progress)
        : volumes_(volumes), progress_(progress) {
        if (volumes_.empty()) {
            packPath_ = pack;
        } else {
            fileName_ = fs::path(pack).filename().string();
            std::string pattern = platform::TempDirectory() + "/vpack-drive-XXXXXX";
            std::vector<char> buf(pattern.begin(), pattern.end());
            buf.push_back('\0');
            if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot create a folder in " + platform::TempDirectory());
            folder_ = buf.data();
            packPath_ = folder_ + "/" + fileName_;
            Insert(1);
        }
    }
    ~Drive() {
        platform::SetMessageBoxHook(nullptr);
        if (!folder_.empty()) {
            std::error_code ec;
            fs::remove_all(folder_, ec);  // only the link and the folder: never what they point at
        }
    }
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    const std::string& PackPath() const { return packPath_; }

    // After a pack that could not be finished: removes the volumes written
    // into the --volume folders, so no unfinished pack is left there.
    void RemoveWrittenVolumes() {
        for (std::size_t disk = 1; disk <= inserted_ && disk <= volumes_.size(); ++disk) {
            std::error_code ec;
            fs::remove(fs::path(volumes_[disk - 1]) / fileName_, ec);  // a volume already gone is fine
        }
    }

    // Answers the component's prompts for `pack`.
    void Attach(TCustomPack& pack) {
        platform::SetMessageBoxHook([this, &pack](const platform::MessageBoxRequest& r) {
            progress_.Finish();
            if (volumes_.empty()) return AskOkCancel(r.text) ? platform::MsgResult::Ok : platform::MsgResult::Cancel;
            auto disk = static_cast<std::size_t>(pack.Disk());
            if (disk == inserted_) {
                std::fprintf(stderr, "vpack: %s/%s was not taken as volume %zu\n", volumes_[disk - 1].c_str(),
                             fileName_.c_str(), disk);
                return platform::MsgResult::Cancel;
            }
            if (disk > volumes_.size()) {
                std::fprintf(stderr, "vpack: volume %zu needed, but only %zu --volume folders given\n", disk,
                             volumes_.size());
                return platform::MsgResult::Cancel;
            }
            Insert(disk);
            return platform::MsgResult::Ok;
        });
    }

private:
    void Insert(std::size_t disk) {
        // Errors here are not reported on their own: a volume that cannot be
        // reached is refused by the component, and the prompt then ends the run.
        std::error_code ec;
        fs::remove(packPath_, ec);  // the link to the previous volume (if any)
        fs::create_symlink(fs::absolute(fs::path(volumes_[disk - 1]) / fileName_), packPath_, ec);
        inserted_ = disk;
    }

    std::vector<std::string> volumes_;
    ProgressLine& progress_;
    std::string fileName_, folder_, packPath_;
    std::size_t inserted_ = 0;
};

std::unique_ptr<TCustomPack> MakePack(bool plain, compression::TCompressMode mode = compression::TCompressMode::Good) {
    if (plain) return std::make_unique<TCustomPack>();
    auto lz = std::make_unique<pack::TPackLz>();
    lz->CompressMode = mode;
    return lz;
}

void ShowProgress(ProgressLine& progress, const std::string& name, int percent) {
    if (!name.empty()) progress.Show(std::to_string(percent) + "% " + name);
}

// ---- list ----------------------------------------------------------------------

// Walks the entry records across volumes without extracting anything.
class Lister : public TCustomPack {
public:
    struct Row {
        pack::TEntry entry;
        std::int64_t size = -1;  // original size of a compressed entry, -1 when not one
        const char* method = "stored";
    };
    // False when volume 1 was refused, a volume prompt was cancelled or a
    // record is broken.
    bool Walk(const std::function<void(const Row&)>& each) {
        if (!OpenFirstVolume(PackFile)) return false;
        while (PackFile.IsOpen() && !PackFile.Eof()) {
            Row row;
            if (!ReadEntry(row.entry, PackFile)) {
                broken_ = true;
                return false;
            }
            std::int64_t left = row.entry.Size;
            if (left >= 8) {
                std::uint8_t head[8];
                ReadData(PackFile, head, 8);
                if (Cancelled()) return false;
                left -= 8;
                std::uint32_t id = pack::format::GetU32(head);
                if (id == compression::lzrw1file::kIdLzrw1KH || id == compression::lzrw1file::kIdLzh) {
                    row.method = id == compression::lzrw1file::kIdLzh ? "lzh" : "lzrw1kh";
                    row.size = static_cast<std::int32_t>(pack::format::GetU32(head + 4));
                }
            }
            SkipData(PackFile, left);
            if (Cancelled()) return false;
            each(row);
        }
        PackFile.Close();
        return true;
    }
    bool Broken() const { return broken_; }

private:
    bool broken_ = false;
};

std::string AttrText(std::uint32_t attr) {
    std::string s = "----";
    if (attr & 0x01) s[0] = 'R';
    if (attr & 0x02) s[1] = 'H';
    if (attr & 0x04) s[2] = 'S';
    if (attr & 0x20) s[3] = 'A';
    return s;
}

std::string DosTimeText(std::uint32_t t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (t >> 25) + 1980, (t >> 21) & 0x0F,
                  (t >> 16) & 0x1F, (t >> 11) & 0x1F, (t >> 5) & 0x3F, (t & 0x1F) * 2);
    return text;
}

// ---- extract and test ------------------------------------------------------------

// The test verb's component: every entry is extracted into a scratch folder
// and removed at once.
template <typename Base>
class Tester : public Base {
protected:
    bool FinishTargetFile(const ShortString& FileName, platform::File& F) override {
        bool ok = Base::FinishTargetFile(FileName, F);
        platform::DeleteFile(FileName);
        return ok;
    }
};

int Unpacking(const Options& o, bool testOnly) {
    if (o.operands.size() != 1) return UsageError("give exactly one PACK");
    ProgressLine progress;
    std::unique_ptr<TCustomPack> p;
    if (testOnly)
        p = o.plain ? std::unique_ptr<TCustomPack>(new Tester<TCustomPack>) : std::unique_ptr<TCustomPack>(new Tester<pack::TPackLz>);
    else
        p = MakePack(o.plain);
    int failures = 0, entries = 0;
    bool unsafe = false;
    std::string scratch;
    try {
        Drive drive(o.operands[0], o.volumes, progress);
        drive.Attach(*p);
        p->PackFileName = drive.PackPath();
        p->Items = o.items;
        p->Excludes = o.excludes;
        p->Directory = o.directory.empty() ? "." : o.directory;
        if (testOnly) {
            scratch = platform::NewTempFile(platform::TempDirectory(), "vpack-test-");
            std::error_code ec;
            fs::remove(scratch, ec);
            if (scratch.empty() || !fs::create_directory(scratch, ec))
                throw std::runtime_error("cannot create a folder in " + platform::TempDirectory());
            p->Directory = scratch;
        }
        p->OnProgress = [&](TCustomPack&, const ShortString& name, std::int32_t percent, bool&) {
            ShowProgress(progress, name, percent);
        };
        p->OnOpen = [&](TCustomPack& sender, ShortString& name) {
            ++entries;
            unsafe = !sender.IsSafeTarget(name);
            if (unsafe) return;  // refused by the component, reported through OnError
            if (testOnly) {
                name = scratch + "/entry";
                return;
            }
            // Entries may name subfolders; make them (inside Directory) so the
            // entry can be written. If that fails, the entry fails and is reported.
            std::error_code ec;
            fs::create_directories(fs::path(name.str()).parent_path(), ec);
        };
        p->OnError = [&](TCustomPack& sender, const ShortString&) {
            progress.Finish();
            ++failures;
            std::fprintf(stderr, "vpack: %s: %s\n", sender.Entry().Name.str().c_str(),
                         unsafe ? "name leaves the target folder" : testOnly ? "damaged entry" : "cannot extract");
        };
        bool ok = p->Unpack();
        progress.Finish();
        if (!scratch.empty()) fs::remove_all(scratch);
        if (p->Damaged()) std::fprintf(stderr, "vpack: %s: broken entry record; the rest of the pack cannot be read\n", o.operands[0].c_str());
        else if (p->Cancelled()) std::fprintf(stderr, "vpack: %s: cancelled\n", o.operands[0].c_str());
        else if (!ok && entries == 0 && failures == 0)
            std::fprintf(stderr, "vpack: %s: not a pack, or it cannot be read\n", o.operands[0].c_str());
        if (testOnly && ok) std::printf("%d entries OK\n", entries);
        return ok ? kExitOk : kExitFailed;
    } catch (const std::exception& e) {
        progress.Finish();
        if (!scratch.empty()) {
            std::error_code ec;
            fs::remove_all(scratch, ec);
        }
        std::fprintf(stderr, "vpack: %s\n", e.what());
        return kExitFailed;
    }
}

}  // namespace

int RunList(const Args& args) {
    Options o;
    if (auto exit = Parse(args, kVolumes, kListUsage, o)) return *exit;
    if (o.operands.size() != 1) return UsageError("give exactly one PACK");
    ProgressLine progress;
    try {
        Drive drive(o.operands[0], o.volumes, progress);
        Lister lister;
        drive.Attach(lister);
        lister.PackFileName = drive.PackPath();
        std::int64_t count = 0, total = 0, stored = 0;
        bool ok = lister.Walk([&](const Lister::Row& r) {
            ++count;
            std::int64_t size = r.size >= 0 ? r.size : r.entry.Size;
            total += size;
            stored += r.entry.Size;
            std::printf("%12lld %12d %-7s %s %s %s\n", static_cast<long long>(size), r.entry.Size, r.method,
                        AttrText(r.entry.Attr).c_str(), DosTimeText(r.entry.Time).c_str(), r.entry.Name.str().c_str());
        });
        std::printf("%12lld %12lld %lld entries\n", static_cast<long long>(total), static_cast<long long>(stored),
                    static_cast<long long>(count));
        if (ok) return kExitOk;
        if (lister.Broken())
            std::fprintf(stderr, "vpack: %s: broken entry record; the rest of the pack cannot be read\n", o.operands[0].c_str());
        else if (lister.Cancelled())
            std::fprintf(stderr, "vpack: %s: cancelled\n", o.operands[0].c_str());
        else
            std::fprintf(stderr, "vpack: %s: not a pack, or it cannot be read\n", o.operands[0].c_str());
        return kExitFailed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vpack: %s\n", e.what());
        return kExitFailed;
    }
}

int RunExtract(const Args& args) {
    Options o;
    if (auto exit = Parse(args, kDir | kItems | kExcludes | kPlain | kVolumes, kExtractUsage, o)) return *exit;
    return Unpacking(o, false);
}

int RunTest(const Args& args) {
    Options o;
    if (auto exit = Parse(args, kPlain | kVolumes, kTestUsage, o)) return *exit;
    return Unpacking(o, true);
}

int RunCreate(const Args& args) {
    Options o;
    if (auto exit = Parse(args, kExcludes | kVolumes | kCreate, kCreateUsage, o)) return *exit;
    if (o.operands.size() < 2) return UsageError("give a PACK and at least one PATH_OR_MASK");
    ProgressLine progress;
    std::unique_ptr<Drive> drive;
    try {
        drive = std::make_unique<Drive>(o.operands[0], o.volumes, progress);
        auto p = MakePack(o.store, o.mode.value_or(compression::TCompressMode::Good));
        drive->Attach(*p);
        p->PackFileName = drive->PackPath();
        p->Items.assign(o.operands.begin() + 1, o.operands.end());
        p->Excludes = o.excludes;
        p->PathOption = o.pathOption;
        p->VolumeSize = o.volumeSize;
        std::size_t chosen = 0;
        p->OnPrepared = [&](TCustomPack&, std::vector<std::string>& list) { chosen = list.size(); };
        p->OnProgress = [&](TCustomPack&, const ShortString& name, std::int32_t percent, bool&) {
            ShowProgress(progress, name, percent);
        };
        p->OnError = [&](TCustomPack&, const ShortString& name) {
            progress.Finish();
            std::fprintf(stderr, "vpack: %s: cannot pack\n", name.str().c_str());
        };
        bool ok = p->Pack();
        progress.Finish();
        if (chosen == 0) std::fprintf(stderr, "vpack: no file matched; the pack is empty\n");
        if (p->Cancelled()) {
            drive->RemoveWrittenVolumes();
            std::fprintf(stderr, "vpack: %s: cancelled; the pack was not finished\n", o.operands[0].c_str());
        }
        return ok ? kExitOk : kExitFailed;
    } catch (const std::exception& e) {
        progress.Finish();
        if (drive) drive->RemoveWrittenVolumes();
        std::fprintf(stderr, "vpack: %s\n", e.what());
        return kExitFailed;
    }
}

}  // namespace vpack
