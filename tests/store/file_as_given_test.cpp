// A student file the user names: used as given, and no folder made for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "store/students.h"
#include "store_test_support.h"
#include "system/os.h"

namespace {

// The store begins with a drive C name and XDG_DATA_HOME points at a folder that does not exist
// yet, so a store that still mapped the given name or prepared the data folder would leave a trace
// for the last checks to find.
TEST(FileAsGiven, ANameIsNeitherMappedNorGivenAFolder) {
    CTempDir dir;
    CScopedEnv xdg("XDG_DATA_HOME", dir / "data");
    struct Case {
        std::string path;
        int saveErrno;  // 0: saved
    };
    const std::vector<Case> cases = {
        {dir / "mine.bin", 0},
        {dir / "missing/mine.bin", ENOENT},
        {dir / "missing/deeper/mine.bin", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CStudents store("c:\\students.bin");
        ASSERT_TRUE(store.UseFileAsGiven(c.path.c_str()));
        // The name must be held character for character, even in the cases where the save fails
        // afterwards.
        EXPECT_EQ(store.m_fileName, c.path);
        COutcome status = store.AddRecord("Ann", 20, "Math");
        EXPECT_EQ(status.systemCode(), c.saveErrno) << status.Reason();
        if (c.saveErrno == 0) {
            EXPECT_EQ(ReadFile(c.path), Record("Ann", 20, "Math"));
        } else {
            // A save that fails takes the new record back out of the table, so the count is 0
            // again and memory does not run ahead of the disk.
            EXPECT_EQ(store.m_nMaxStudents, 0);
        }
    }
    // Checked after the loop, so a folder made by any of the three saves is caught; stat has to
    // fail for both.
    struct stat st;
    EXPECT_NE(stat((dir / "missing").c_str(), &st), 0) << "a folder was made";
    EXPECT_NE(stat((dir / "data").c_str(), &st), 0) << "the data folder was made";
}

TEST(FileAsGiven, ADriveCNameIsAPlainFileName) {
    CTempDir dir;
    CScopedEnv xdg("XDG_DATA_HOME", dir / "data");
    // On POSIX a backslash and a colon are ordinary characters in a name, so this is one file
    // inside the test's folder, not a path through a folder called c:.
    const std::string path = dir / "c:\\students.bin";
    CStudents store("c:\\students.bin");
    ASSERT_TRUE(store.UseFileAsGiven(path.c_str()));
    ASSERT_TRUE(store.AddRecord("Ann", 20, "Math").ok());
    EXPECT_EQ(ReadFile(path), Record("Ann", 20, "Math"));
}

TEST(FileAsGiven, ANameThatDoesNotFitFailsEveryLoadAndSave) {
    CTempDir dir;
    // The last part alone is longer than the limit, so the length of the temporary folder's own
    // path does not matter.
    const std::string tooLong = dir.path() + "/" + std::string(os::kMaxPath + 100, 'f');
    CStudents store("c:\\students.bin");
    EXPECT_FALSE(store.UseFileAsGiven(tooLong.c_str()));
    // A refused name leaves an empty one, not a shortened one that might lead to another file;
    // later loads and saves still report ENAMETOOLONG.
    EXPECT_STREQ(store.m_fileName, "");
    EXPECT_EQ(store.ReadRecords(), 0);
    EXPECT_EQ(store.LastReadStatus().systemCode(), ENAMETOOLONG);
    EXPECT_EQ(store.AddRecord("Ann", 20, "Math").systemCode(), ENAMETOOLONG);
    EXPECT_EQ(HiddenNames(dir.path()), std::vector<std::string>());
}

// A path as long as the system takes (PATH_MAX with its NUL), through
// folders of long names, loads and saves, spare and temporary file too.
TEST(FileAsGiven, APathAsLongAsTheSystemTakesWorks) {
    CTempDir dir;
    std::string folder = dir.path();
    const std::string name = "/students.bin";
    // The temporary file's name is the longest the save uses beside it.
    const size_t longest = os::kMaxPath - 1 - std::string("/.students.bin.tmp-XXXXXX").size();
    // Each pass adds a slash and 200 letters, short enough for the usual limit of 255 bytes on one
    // name, and makes that folder at once because mkdir creates only the last part of a path.
    while (folder.size() + 1 + 200 <= longest) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << strerror(errno);
    }
    // If kMaxPath is 4096, longest is 4095 - 25 = 4070. A folder of 3900 characters ends the loop,
    // as 3900 + 201 is over 4070, and then gains a slash and 169 letters to reach 4070.
    folder += "/" + std::string(longest - folder.size() - 1, 'e');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << strerror(errno);
    const std::string path = folder + name;
    ASSERT_GT(path.size(), 1024u) << "PATH_MAX is " << os::kMaxPath << " here";
    CStudents store("c:\\students.bin");
    ASSERT_TRUE(store.UseFileAsGiven(path.c_str()));
    // The first save finds no file and the next two replace an existing one, so both ways of
    // saving run at this length.
    for (const char* who : {"Ann", "Bob", "Cy"}) {
        const COutcome status = store.AddRecord(who, 20, "Math");
        ASSERT_TRUE(status.ok()) << who << ": " << status.Reason();
    }
    // A second store has an empty table of its own, so the three records it counts can only come
    // from the file.
    CStudents again("c:\\students.bin");
    ASSERT_TRUE(again.UseFileAsGiven(path.c_str()));
    EXPECT_EQ(again.ReadRecords(), 3);
    EXPECT_TRUE(again.LastReadStatus().ok()) << again.LastReadStatus().Reason();
}

}  // namespace
