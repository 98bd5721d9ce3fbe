// Where "c:\students.bin" lives, for every state of XDG_DATA_HOME and HOME.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "store/students.h"
#include "store_test_support.h"
#include "system/data_path.h"
#include "system/os.h"

namespace {

using Env = std::optional<std::string>;
// An Env without a value means the variable is absent, while "" means it is present but empty. The
// tables list both, since the two must lead to the same path.
const Env kUnset = std::nullopt;

struct MapCase {
    Env xdgDataHome;
    Env home;
    const char* name;
    const char* mapped;
};

// The quotes keep an empty value, printed as "", apart from the word unset in a failure trace.
std::string Describe(const Env& value) {
    return value ? "\"" + *value + "\"" : "unset";
}

TEST(DataPath, TheDriveCRootIsTheUsersDataFolder) {
    // An absolute XDG_DATA_HOME wins, even over HOME; next comes a non-empty HOME with
    // .local/share added; with neither, the file lands in the current folder. Backslashes turn
    // into slashes only in the part after the drive prefix: sub\other.bin becomes sub/other.bin,
    // but the one in /x\y stays.
    const std::vector<MapCase> cases = {
        {"/x/data", "/home/u", "c:\\students.bin", "/x/data/studentdb/students.bin"},
        {"/x/data", kUnset, "C:\\students.bin", "/x/data/studentdb/students.bin"},
        {"/x/data", "", "c:\\students.bin", "/x/data/studentdb/students.bin"},
        {"", "/home/u", "c:\\students.bin", "/home/u/.local/share/studentdb/students.bin"},
        {kUnset, "/home/u", "C:\\students.bin", "/home/u/.local/share/studentdb/students.bin"},
        {"", "", "c:\\students.bin", "./students.bin"},
        {kUnset, kUnset, "c:\\students.bin", "./students.bin"},
        {"", kUnset, "c:\\students.bin", "./students.bin"},
        {kUnset, "", "c:\\students.bin", "./students.bin"},
        {"/x/data", "/home/u", "c:\\sub\\other.bin", "/x/data/studentdb/sub/other.bin"},
        {"/x\\y", kUnset, "c:\\students.bin", "/x\\y/studentdb/students.bin"},
        // A relative XDG_DATA_HOME counts as unset.
        {"data", "/home/u", "c:\\students.bin", "/home/u/.local/share/studentdb/students.bin"},
        {"./data", "/home/u", "c:\\students.bin", "/home/u/.local/share/studentdb/students.bin"},
        {"~/data", kUnset, "c:\\students.bin", "./students.bin"},
        // Other names are used as they are.
        {"/x/data", "/home/u", "students.bin", "students.bin"},
        {"/x/data", "/home/u", "/var/lib/students.bin", "/var/lib/students.bin"},
        {"/x/data", "/home/u", "c:students.bin", "c:students.bin"},
        {"/x/data", "/home/u", "c:/students.bin", "c:/students.bin"},
        {"/x/data", "/home/u", "d:\\students.bin", "d:\\students.bin"},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with XDG_DATA_HOME " + Describe(c.xdgDataHome) + ", HOME " +
                     Describe(c.home));
        // Both variables are set before the mapping and the store below, so that each sees this
        // row's environment and not the one the tests were started with.
        CScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        CScopedEnv home("HOME", c.home);
        char out[1024];
        EXPECT_TRUE(MapDataPath(c.name, out, sizeof out));
        EXPECT_STREQ(out, c.mapped);
        // The store must arrive at the same path by itself when given the unmapped name.
        CStudents store(c.name);
        EXPECT_STREQ(store.m_fileName, c.mapped);
    }
}

struct FitCase {
    const char* name;
    // Counts the terminating null: a path of 25 bytes needs 26.
    size_t outSize;
    bool fits;
};

TEST(DataPath, AResultThatDoesNotFitIsLeftEmptyNotCut) {
    CScopedEnv xdg("XDG_DATA_HOME", "/d");  // "c:\students.bin" is "/d/studentdb/students.bin", 25 bytes
    const std::vector<FitCase> cases = {
        {"c:\\students.bin", 26, true},
        {"c:\\students.bin", 25, false},
        {"c:\\students.bin", 1, false},
        {"abc", 4, true},
        {"abc", 3, false},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.outSize) + " bytes");
        char out[32];
        // With the buffer full of z, the empty string expected after a failure can only come from
        // the call itself.
        memset(out, 'z', sizeof out);
        EXPECT_EQ(MapDataPath(c.name, out, c.outSize), c.fits);
        if (c.fits) {
            // Each fitting row is an exact fit, so the length is one less than the size: 25 for
            // 26, 3 for 4.
            EXPECT_EQ(strlen(out), c.outSize - 1);
        } else {
            EXPECT_STREQ(out, "");
        }
    }
}

TEST(DataPath, AStoreWhoseNameDoesNotFitFailsToLoadAndToSave) {
    CTempDir dir;
    const std::string tooLong = dir.path() + "/" + std::string(os::kMaxPath, 'd');
    // Two ways to be too long: the data folder makes a short name overflow, or a name that is not
    // mapped is itself over the limit.
    const std::vector<std::pair<Env, std::string>> cases = {
        {tooLong, "c:\\students.bin"},
        {kUnset, dir.path() + "/" + std::string(os::kMaxPath + 100, 'f')},
    };
    for (const auto& [xdgDataHome, name] : cases) {
        SCOPED_TRACE(name.size());
        CScopedEnv xdg("XDG_DATA_HOME", xdgDataHome);
        CStudents store(name.c_str());
        // The constructor returns no status, so the empty name marks the failure, and the read and
        // the save below each report it as ENAMETOOLONG.
        EXPECT_STREQ(store.m_fileName, "");
        EXPECT_EQ(store.ReadRecords(), 0);
        EXPECT_EQ(store.LastReadStatus().systemCode(), ENAMETOOLONG);
        COutcome status = store.AddRecord("Ann", 20, "Math");
        EXPECT_EQ(status.systemCode(), ENAMETOOLONG) << status.Reason();
        EXPECT_EQ(store.m_nMaxStudents, 0);
        EXPECT_EQ(HiddenNames(dir.path()), std::vector<std::string>());
    }
}

// Restores the current folder when a test that moved it ends.
class CScopedCwd {
public:
    explicit CScopedCwd(const std::string& to) {
        // The old folder is saved before the move. If either call fails, m_ok stays false and the
        // destructor does not try to go back.
        m_ok = getcwd(m_old, sizeof m_old) != nullptr && chdir(to.c_str()) == 0;
    }
    ~CScopedCwd() {
        if (m_ok && chdir(m_old) != 0) {
            ADD_FAILURE() << "could not go back to " << m_old;
        }
    }
    bool ok() const {
        return m_ok;
    }

private:
    char m_old[4096];
    bool m_ok;
};

// The whole way: the name the program uses, the folder made on the first
// save, a second store finding the record again.
TEST(DataPath, TheProgramsFileIsSavedAndFoundInTheDataFolder) {
    CTempDir dir;
    struct Case {
        Env xdgDataHome;
        Env home;
        std::string file;
        std::vector<std::string> madeFolders;
    };
    // Each row saves to a different file, so every add is a first save and the file holds exactly
    // one record.
    const std::vector<Case> cases = {
        {dir / "xdg",
         dir / "home1",
         dir / "xdg/studentdb/students.bin",
         {dir / "xdg", dir / "xdg/studentdb"}},
        {kUnset,
         dir / "home2",
         dir / "home2/.local/share/studentdb/students.bin",
         {dir / "home2", dir / "home2/.local", dir / "home2/.local/share",
          dir / "home2/.local/share/studentdb"}},
        {"", kUnset, dir / "students.bin", {}},
        // Relative to the current folder, which is `dir`: not used.
        {"xdg",
         dir / "home3",
         dir / "home3/.local/share/studentdb/students.bin",
         {dir / "home3/.local/share/studentdb"}},
    };
    // Declared after dir, so it is destroyed first and the test leaves the folder before dir's
    // destructor runs. The row without a data folder needs it, as its file is ./students.bin.
    CScopedCwd cwd(dir.path());
    ASSERT_TRUE(cwd.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        CScopedEnv home("HOME", c.home);
        CStudents store("c:\\students.bin");
        ASSERT_TRUE(store.AddRecord("Ann", 20, "Math").ok());
        EXPECT_EQ(ReadFile(c.file), Record("Ann", 20, "Math"));
        EXPECT_EQ(ModeOf(c.file), mode_t(0600));
        for (const std::string& folder : c.madeFolders) {
            EXPECT_EQ(ModeOf(folder), mode_t(0700)) << folder;
        }

        // A new store has an empty table of its own, so the count of 1 must come from the file.
        CStudents again("c:\\students.bin");
        EXPECT_EQ(again.ReadRecords(), 1);
    }
}

}  // namespace
