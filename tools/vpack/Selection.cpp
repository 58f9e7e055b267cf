// SPDX-License-Identifier: MIT
// The selection of the pack verbs: tar-style name matching, the --dos-masks
// alternative, and what the selection met (see Selection.h).
#include "tools/vpack/Selection.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tools/vpack/Terminal.h"

namespace vpack {

namespace {

namespace fs = std::filesystem;
using pack::TCustomPack;
using pack::TSelectQuery;

// The last component of a path.
std::string LastPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path in one spelling: without "." or ".." steps, doubled or trailing
// separators ("./src//a" and "src/x/../a" are "src/a"); an absolute one stays
// absolute. Used for patterns and for the paths they are compared with.
std::string Normal(const std::string& path) {
    std::string text = fs::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return Normal(ec ? path : absolute.string());
}

bool Matches(const std::string& pattern, const std::string& text) {
    return ::fnmatch(pattern.c_str(), text.c_str(), FNM_PATHNAME) == 0;
}

}  // namespace

bool MatchesPath(const std::string& pattern, const std::string& name) {
    const bool whole = pattern.find('/') != std::string::npos;
    // Each leading part of the name that ends at a folder's end, the whole
    // name last: a pattern that matches a folder matches what is in it.
    for (std::size_t end = 0;; ++end) {
        end = name.find('/', end);
        const std::string part = name.substr(0, end);
        if (Matches(pattern, whole ? part : LastPart(part))) return true;
        if (end == std::string::npos) return false;
    }
}

Selection::Selection(std::vector<std::string> items, std::vector<std::string> excludes, bool dosMasks)
    : items_(std::move(items)), excludes_(std::move(excludes)), matched_(items_.size(), false), dosMasks_(dosMasks) {
    // The masks in one spelling ("./src//*.c" is "src/*.c"); the component's
    // own masks take them as given.
    itemPatterns_ = items_;
    excludePatterns_ = excludes_;
    if (dosMasks_) return;
    for (auto* patterns : {&itemPatterns_, &excludePatterns_})
        for (std::string& pattern : *patterns) pattern = Normal(pattern);
}

void Selection::Attach(TCustomPack& pack) {
    pack.OnSelect = [this](const TCustomPack& sender, const TSelectQuery& query) { return Selects(sender, query); };
    // The component's own masks look at its Excludes (its Items stay what
    // the verb gives it: create's operands).
    pack.Excludes = dosMasks_ ? excludes_ : std::vector<std::string>();
}

bool Selection::Selects(const TCustomPack& sender, const TSelectQuery& query) {
    if (query.Packing) {
        const std::string file = LastPart(query.Name);
        const bool found = query.Mask.empty() ||
                           (dosMasks_ ? TCustomPack::MatchMask(query.Mask, file) : Matches(query.Mask, file));
        if (!found) return false;
        ++found_;
        if (dosMasks_) return sender.SelectedByMasks(query);
        return std::none_of(excludePatterns_.begin(), excludePatterns_.end(),
                            [&](const std::string& mask) { return FileMatches(mask, query); });
    }
    // Every item is tried, so that each one that matches is known.
    bool selected = items_.empty();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!EntryMatches(sender, itemPatterns_[i], query.Name, false)) continue;
        matched_[i] = true;
        selected = true;
    }
    return selected && std::none_of(excludePatterns_.begin(), excludePatterns_.end(), [&](const std::string& mask) {
               return EntryMatches(sender, mask, query.Name, true);
           });
}

// An entry's stored name, or with an absolute mask the path it is extracted
// to (below the component's Directory).
bool Selection::EntryMatches(const TCustomPack& sender, const std::string& mask, const std::string& name,
                             bool exclude) const {
    if (dosMasks_) return exclude ? sender.ExcludeMatches(mask, name) : sender.ItemMatches(mask, name);
    if (mask.starts_with('/')) return MatchesPath(mask, Absolute(TCustomPack::JoinPath(sender.Directory, name)));
    // A stored name with a leading separator is written inside the target.
    const auto start = name.find_first_not_of('/');
    return MatchesPath(mask, Normal(start == std::string::npos ? std::string() : name.substr(start)));
}

// A file create found: by the name it is stored under or its path as the
// operand spelled it; with an absolute mask, by its absolute path.
bool Selection::FileMatches(const std::string& mask, const TSelectQuery& query) const {
    if (mask.starts_with('/')) return MatchesPath(mask, Absolute(query.Name));
    return MatchesPath(mask, query.Stored) || MatchesPath(mask, Normal(query.Name));
}

bool Selection::ReportUnmatchedItems() const {
    bool all = true;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (matched_[i]) continue;
        std::fprintf(stderr, "vpack: %s: no entry matches\n", Printable(items_[i]).c_str());
        all = false;
    }
    return all;
}

}  // namespace vpack
