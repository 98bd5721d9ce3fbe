// The system calls beneath the seam, on POSIX: what a look at a file shows
// (CFileInfo), and that a failure comes back as its errno value in the
// CStatus, with no descriptor and no count.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "store_test_support.h"
#include "system/file_calls.h"

namespace {

using Kind = CFileInfo::CKind;

struct LookCase {
    const char* name;  // in the test's folder
    bool followLink;   // Stat, or LinkStat
    Kind kind;
    unsigned access;
    uint64_t size;  // checked for regular files only
};

void PrintTo(const LookCase& c, std::ostream* out) {
    *out << c.name << (c.followLink ? ", followed" : ", not followed");
}

class Look : public testing::TestWithParam<LookCase> {};

// A file of 3 bytes (0640), a shared folder (sticky, all may write), a
// FIFO (0600) and a link to the file.
TEST_P(Look, ShowsTheKindTheAccessAndTheSize) {
    const LookCase& c = GetParam();
    CTempDir dir;
    WriteFile(dir / "file", "abc");
    ASSERT_EQ(chmod((dir / "file").c_str(), 0640), 0);
    ASSERT_EQ(mkdir((dir / "shared").c_str(), 0700), 0);
    ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);  // beyond the umask
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(chmod((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);

    CFileCalls& calls = CFileCalls::Default();
    CFileInfo info;
    const std::string path = dir / c.name;
    const CStatus looked =
        c.followLink ? calls.Stat(path.c_str(), &info) : calls.LinkStat(CFolder{}, path.c_str(), &info);
    ASSERT_TRUE(looked.ok()) << looked.SystemText();
    EXPECT_EQ(info.kind, c.kind);
    if (c.kind != Kind::kLink) {  // a link's own bits mean nothing
        EXPECT_EQ(info.access, c.access);
    }
    if (c.kind == Kind::kRegular) {
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(info.links, 1u);
    }
    EXPECT_EQ(info.owner, geteuid());
    EXPECT_TRUE(info.identified);
}

INSTANTIATE_TEST_SUITE_P(Files, Look,
                         testing::Values(LookCase{"file", true, Kind::kRegular, 0640, 3},
                                         LookCase{"shared", true, Kind::kFolder, 01777, 0},
                                         LookCase{"fifo", false, Kind::kOther, 0600, 0},
                                         LookCase{"link", false, Kind::kLink, 0, 0},
                                         LookCase{"link", true, Kind::kRegular, 0640, 3}),
                         [](const testing::TestParamInfo<LookCase>& test) {
                             return std::string(test.param.name) + (test.param.followLink ? "_followed" : "");
                         });

// Which file a name leads to: the same through a link, another once a new
// file has taken the name.
TEST(Look, TellsOneFileFromAnother) {
    CTempDir dir;
    WriteFile(dir / "file", "abc");
    ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
    CFileCalls& calls = CFileCalls::Default();
    CFileInfo before;
    CFileInfo throughLink;
    ASSERT_TRUE(calls.Stat((dir / "file").c_str(), &before).ok());
    ASSERT_TRUE(calls.Stat((dir / "link").c_str(), &throughLink).ok());
    EXPECT_TRUE(before.SameFile(throughLink));
    EXPECT_TRUE(before.SameState(throughLink));

    WriteFile(dir / "new", "abc");
    ASSERT_EQ(rename((dir / "new").c_str(), (dir / "file").c_str()), 0);
    CFileInfo after;
    ASSERT_TRUE(calls.Stat((dir / "file").c_str(), &after).ok());
    EXPECT_FALSE(before.SameFile(after));
    EXPECT_FALSE(before.SameState(after));
    EXPECT_FALSE(CFileInfo{}.SameFile(CFileInfo{})) << "a look that shows no identity matches nothing";
}

// A failure is the call's errno value, with no descriptor and no count.
TEST(Calls, AFailureCarriesTheSystemsCode) {
    CTempDir dir;
    CFileCalls& calls = CFileCalls::Default();
    const std::string missing = dir / "missing";
    WriteFile(dir / "file", "abc");

    int fd = 7;
    const CStatus opened = calls.OpenRead(missing.c_str(), &fd);
    EXPECT_TRUE(opened.Is(ENOENT)) << opened.SystemText();
    EXPECT_EQ(fd, -1);
    EXPECT_STREQ(opened.SystemText(), strerror(ENOENT));

    CFileInfo info;
    EXPECT_TRUE(calls.Stat(missing.c_str(), &info).Is(ENOENT));
    EXPECT_TRUE(calls.OpenDir((dir / "file").c_str(), &fd).Is(ENOTDIR));
    EXPECT_EQ(fd, -1);

    char target[16];
    size_t length = 99;
    EXPECT_TRUE(calls.ReadLink((dir / "file").c_str(), target, sizeof target, &length).Is(EINVAL));
    EXPECT_EQ(length, 0u);

    size_t got = 99;
    EXPECT_TRUE(calls.Read(-1, target, sizeof target, &got).Is(EBADF));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(calls.MakeDir(dir.path().c_str(), 0700).Is(EEXIST));
}

}  // namespace
