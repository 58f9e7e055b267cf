// SPDX-License-Identifier: MIT
// The guard of the target folder: the checks of a target's name, and the walk
// from the open Directory to the target's folder through folder descriptors.
#include "pack/cPackTargets.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace pack {

namespace {
constexpr char kSeparator = '/';
// Links followed on the way to one folder at most, as the system's own limit.
constexpr int kMaxLinks = 40;

// The names of `text` between separators, without empty ones and ".".
std::vector<std::string> NamesOf(std::string_view text) {
    std::vector<std::string> names;
    while (!text.empty()) {
        const auto end = text.find(kSeparator);
        const std::string_view name = text.substr(0, end);
        if (!name.empty() && name != ".") names.emplace_back(name);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return names;
}

// The part of `target` below `directory`, when it is a relative name inside
// it: not empty, no NUL byte, no absolute form (also after JoinPath dropped
// one separator), no drive letter and no ".." step.
bool NameInside(const std::string& directory, const std::string& target, std::string_view& rel) {
    std::string folder = directory;
    if (!folder.empty() && folder.back() != kSeparator) folder += kSeparator;
    if (target.size() <= folder.size() || target.compare(0, folder.size(), folder) != 0) return false;
    rel = std::string_view(target).substr(folder.size());
    if (rel.find('\0') != std::string_view::npos || rel.front() == kSeparator) return false;
    if (rel.size() >= 2 && std::isalpha(static_cast<unsigned char>(rel[0])) && rel[1] == ':') return false;
    std::string_view rest = rel;
    while (!rest.empty()) {
        const auto end = rest.find(kSeparator);
        if (rest.substr(0, end) == "..") return false;
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    // The last name is the target's own: a folder's name alone is none.
    const auto last = rel.find_last_of(kSeparator);
    const std::string_view leaf = last == std::string_view::npos ? rel : rel.substr(last + 1);
    return !leaf.empty() && leaf != ".";
}
}  // namespace

struct TPackTargets::TStep {
    TFolderPlace place = TFolderPlace::Outside;
    std::shared_ptr<const TNode> node;  // Inside: the folder reached
    std::string reason;                 // NotMade: what is in the way, when something is
};

void TPackTargets::SetDirectory(const std::string& directory) {
    if (keyed_ && directory == directory_) return;
    Forget();
    directory_ = directory;
    keyed_ = true;
}

void TPackTargets::Forget() {
    root_.reset();
    rootPath_.clear();
    folders_.clear();
}

bool TPackTargets::OpenRoot(bool make) {
    const std::string path = directory_.empty() ? "." : directory_;
    if (make) platform::MakeFolderPath(path);
    auto folder = std::make_shared<platform::Folder>();
    if (!folder->Open(path)) return false;
    root_ = std::make_shared<const TNode>(TNode {std::move(folder), nullptr, {}});
    rootPath_ = platform::ResolvedPath(path);
    return true;
}

TPackTargets::TLocation TPackTargets::Locate(const std::string& target, bool makeFolders) {
    TLocation where;
    std::string_view rel;
    if (!NameInside(directory_, target, rel)) {
        where.reason = kLeavesFolder;
        return where;
    }
    const std::vector<std::string> names = NamesOf(rel);
    where.place = TFolderPlace::NotMade;
    if (!root_ && !OpenRoot(makeFolders)) {
        where.reason = errno == ENOENT ? std::string() : std::strerror(errno);
        return where;
    }
    std::shared_ptr<const TNode> node = root_;
    std::string key;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        key += key.empty() ? names[i] : kSeparator + names[i];
        if (const auto known = folders_.find(key); known != folders_.end()) {
            node = known->second;
            continue;
        }
        TStep step = Step(node, names[i], makeFolders, 0);
        if (step.place != TFolderPlace::Inside) {
            where.place = step.place;
            where.reason = step.place == TFolderPlace::Outside ? kLeavesFolder : step.reason;
            if (step.place == TFolderPlace::NotMade && step.reason.empty()) where.madeAbove = node->folder;
            return where;
        }
        node = step.node;
        folders_.emplace(key, node);
    }
    where.place = TFolderPlace::Inside;
    where.at = platform::NameIn {node->folder, names.back()};
    where.node = std::move(node);
    return where;
}

TPackTargets::TStep TPackTargets::Step(const std::shared_ptr<const TNode>& from, const std::string& name, bool make,
                                       int depth) {
    const auto opened = [&](std::shared_ptr<platform::Folder> folder) {
        TNode node {nullptr, from, from->looks};
        node.looks.push_back({from->folder, name, folder->Id()});
        node.folder = std::move(folder);
        return TStep {TFolderPlace::Inside, std::make_shared<const TNode>(std::move(node)), {}};
    };
    auto folder = std::make_shared<platform::Folder>();
    if (folder->OpenIn(*from->folder, name)) return opened(std::move(folder));
    const int error = errno;
    const platform::EntryStatus status = from->folder->StatusOf(name);
    switch (status.kind) {
        case platform::EntryKind::Missing:
            if (error != ENOENT) return {TFolderPlace::NotMade, nullptr, std::strerror(error)};
            if (!make) return {TFolderPlace::NotMade, nullptr, {}};
            if (!from->folder->MakeFolder(name) && errno != EEXIST)
                return {TFolderPlace::NotMade, nullptr, std::strerror(errno)};
            // Made here, or by someone else meanwhile: looked at as it is now.
            return Step(from, name, false, depth);
        case platform::EntryKind::Link: {
            std::string text;
            if (depth >= kMaxLinks || !from->folder->ReadLink(name, text)) return {};
            TStep step = FollowLink(from, text, depth + 1);
            if (step.place != TFolderPlace::Inside) return step;
            // The link itself is looked at again too: another put in its place leads elsewhere.
            TNode node = *step.node;
            node.looks.push_back({from->folder, name, status.id});
            step.node = std::make_shared<const TNode>(std::move(node));
            return step;
        }
        case platform::EntryKind::Regular:
        case platform::EntryKind::Other: return {TFolderPlace::NotMade, nullptr, std::strerror(ENOTDIR)};
        case platform::EntryKind::Folder: break;  // a folder put there just now
    }
    return {TFolderPlace::NotMade, nullptr, std::strerror(error)};
}

// A link is followed only where it stays inside Directory: a relative one
// walked from its folder (".." never above Directory), an absolute one that
// names Directory's resolved path or a place under it. Folders it names that
// are not made are not made for it.
TPackTargets::TStep TPackTargets::FollowLink(const std::shared_ptr<const TNode>& from, const std::string& text,
                                             int depth) {
    std::shared_ptr<const TNode> node = from;
    std::string rest = text;
    if (!text.empty() && text.front() == kSeparator) {
        const std::string normal = std::filesystem::path(text).lexically_normal().string();
        const std::string prefix = rootPath_ == "/" ? rootPath_ : rootPath_ + kSeparator;
        if (rootPath_.empty() || !(normal + kSeparator).starts_with(prefix)) return {};
        node = root_;
        rest = normal.size() > prefix.size() ? normal.substr(prefix.size()) : std::string();
    }
    for (const std::string& name : NamesOf(rest)) {
        if (name == "..") {
            if (!node->parent) return {};
            node = node->parent;
            continue;
        }
        TStep step = Step(node, name, false, depth);
        if (step.place != TFolderPlace::Inside) return step;
        node = std::move(step.node);
    }
    return {TFolderPlace::Inside, std::move(node), {}};
}

bool TPackTargets::StillInPlace(const TLocation& where) {
    if (!where.node) return false;
    for (const TLook& look : where.node->looks) {
        const platform::EntryStatus now = look.in->StatusOf(look.name);
        if (now.kind == platform::EntryKind::Missing || !(now.id == look.id)) {
            Forget();
            return false;
        }
    }
    return true;
}

}  // namespace pack
