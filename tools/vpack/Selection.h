// SPDX-License-Identifier: MIT
// Which entries and files the pack verbs select. Names and masks are matched
// as tar and the shell do (an exact name matches only itself; `*`, `?` and
// `[...]` as in fnmatch with FNM_PATHNAME, `*` matching dots; a pattern
// without `/` matches a name's last component, one with `/` the whole path;
// a pattern that matches a folder matches everything in it), or with
// --dos-masks by the pack component's own 8.3 masks. The selection also
// remembers which --item masks matched an entry and what create found.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pack/cPack.h"

namespace vpack {

// Whether `pattern` matches the path `name` ('/' between folders) by the
// rules above.
bool MatchesPath(const std::string& pattern, const std::string& name);

class Selection {
public:
    // `items` select (none: everything), `excludes` leave out; with
    // `dosMasks` both are the component's masks.
    Selection(std::vector<std::string> items, std::vector<std::string> excludes, bool dosMasks);

    // The component's OnSelect. Also usable for a name alone (list).
    bool Selects(const pack::TCustomPack& sender, const pack::TSelectQuery& query);
    bool SelectsEntry(const pack::TCustomPack& sender, const std::string& name) {
        return Selects(sender, {name, name, {}, false});
    }
    // Installs Selects as `pack`'s OnSelect (with --dos-masks, also the masks
    // as its Items and Excludes). `pack` must not outlive this.
    void Attach(pack::TCustomPack& pack);

    // Says "vpack: MASK: no entry matches" for each --item mask that matched
    // no entry; false when there was one.
    bool ReportUnmatchedItems() const;
    // create: files found by the operands before --exclude left any out.
    std::size_t FilesFound() const { return found_; }

private:
    bool EntryMatches(const pack::TCustomPack& sender, const std::string& mask, const std::string& name,
                      bool exclude) const;
    bool FileMatches(const std::string& mask, const pack::TSelectQuery& query) const;

    std::vector<std::string> items_, excludes_;  // as given
    std::vector<std::string> itemPatterns_, excludePatterns_;  // as matched
    std::vector<bool> matched_;  // per item: matched an entry
    bool dosMasks_;
    std::size_t found_ = 0;
};

}  // namespace vpack
