// SPDX-License-Identifier: MIT
// The folder held by its descriptor: a walk through it never follows a link,
// and what is made through an open folder lands in that folder even after
// its name was given to a link to elsewhere.
#include "platform/Folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/compression/TempDir.h"

using platform::EntryKind;
using platform::Folder;
using testdata::TempDir;
using testdata::WriteFile;
namespace fs = std::filesystem;

TEST(FolderTest, OpensFoldersInsideButNeverThroughALink) {
    TempDir dir;
    // The link leads to a folder that exists, so refusing it can only come from its being a link,
    // not from a missing target.
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "link");
    WriteFile(dir / "file", {1});
    Folder top;
    ASSERT_TRUE(top.Open(dir.path()));
    Folder sub;
    EXPECT_TRUE(sub.OpenIn(top, "real"));
    EXPECT_EQ(sub.Path(), dir / "real");
    struct Refused {
        const char* name;
        int error;
    };
    // Both names with ".." lead to folders that exist, so EINVAL shows the name itself is refused
    // rather than looked up and not found.
    for (const Refused r : {Refused {"link", ELOOP}, Refused {"file", ENOTDIR}, Refused {"none", ENOENT},
                            Refused {"..", EINVAL}, Refused {"real/..", EINVAL}}) {
        // Cleared on each turn, so an error left by the name before cannot pass for this one's.
        errno = 0;
        EXPECT_FALSE(sub.OpenIn(top, r.name)) << r.name;
        // A link opened with O_NOFOLLOW | O_DIRECTORY may say either.
        if (r.error == ELOOP)
            EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << r.name;
        else
            EXPECT_EQ(errno, r.error) << r.name;
    }
    // The kind is that of the link itself; following it would give Folder.
    EXPECT_EQ(top.StatusOf("link").kind, EntryKind::Link);
    EXPECT_EQ(top.StatusOf("real").kind, EntryKind::Folder);
    EXPECT_EQ(top.StatusOf("file").kind, EntryKind::Regular);
    EXPECT_EQ(top.StatusOf("none").kind, EntryKind::Missing);
    std::vector<std::string> names;
    ASSERT_TRUE(top.Names(names));
    // A folder's entries come in no set order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"elsewhere", "file", "link", "real"}));
}

TEST(FolderTest, WorkStaysInTheOpenedFolderAfterItsNameIsALink) {
    TempDir dir;
    fs::create_directory(dir / "d");
    fs::create_directory(dir / "outside");
    Folder top, d;
    ASSERT_TRUE(top.Open(dir.path()));
    ASSERT_TRUE(d.OpenIn(top, "d"));
    // Taken while the name "d" still leads to this folder; a rename keeps the identity, so it can
    // be matched with "d.away" below.
    const platform::FileId before = d.Id();
    fs::rename(dir / "d", dir / "d.away");
    fs::create_directory_symlink(dir / "outside", dir / "d");
    ASSERT_TRUE(d.MakeFolder("made"));
    EXPECT_TRUE(fs::is_directory(dir / "d.away/made"));
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    EXPECT_EQ(top.StatusOf("d.away").id, before);
    EXPECT_FALSE(top.StatusOf("d").id == before);
    errno = 0;
    // "outside" is still empty, so a call that went by the name "d" would succeed there; EEXIST
    // shows the folder held open was asked.
    EXPECT_FALSE(d.MakeFolder("made"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(d.RemoveFolder("made"));
    // Written by the new name and removed through the open folder, so both must reach the same
    // place.
    WriteFile(dir / "d.away/f", {1});
    EXPECT_TRUE(d.Remove("f"));
    EXPECT_TRUE(fs::is_empty(dir / "d.away"));
}
