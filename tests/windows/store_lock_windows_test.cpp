// The lock every change takes on the student file itself, on Windows (its
// folder's while there is no file yet): a second lock waits until the first
// is let go, whatever path names the file, and locks on two files do not
// meet. Nothing is left in the user's folder for temporary files. Paths are
// split as Windows means them: "C:name" is a name in drive C's current
// folder, "C:\name" one in the drive's root.
#include <gtest/gtest.h>
#include <direct.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/students.h"
#include "store_test_support.h"
#include "system/file_calls.h"
#include "system/file_lock.h"

namespace {

// Takes a lock on `second` while one on `first` is held, and says whether
// the second was held before the first was let go.
struct CLockRace {
    bool heldAtOnce = false;
    bool secondTaken = false;
};

CLockRace Race(const std::string& first, const std::string& second) {
    CLockRace race;
    auto held = std::make_unique<CFileLock>(CFileCalls::Default(), first.c_str());
    EXPECT_TRUE(held->status().ok()) << held->status().SystemText();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        CFileLock lock(CFileCalls::Default(), second.c_str());
        taken = lock.status().ok();
    });
    // Time for the other thread to reach the lock; it must still wait then.
    Sleep(300);
    race.heldAtOnce = taken;
    held.reset();
    other.join();
    race.secondTaken = taken;
    return race;
}

TEST(WindowsLock, ASecondLockWaitsUntilTheFirstIsLetGo) {
    for (const bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere ? "the file's own lock" : "the folder's, with no file yet");
        CTempDir dir;
        if (fileThere)
            WriteFile(dir / "students.bin", "");
        const CLockRace race = Race(dir / "students.bin", dir / "students.bin");
        EXPECT_FALSE(race.heldAtOnce);
        EXPECT_TRUE(race.secondTaken);
    }
}

TEST(WindowsLock, AnyPathToTheFileFindsTheSameLock) {
    CTempDir dir;
    WriteFile(dir / "students.bin", "");
    const CLockRace race = Race(dir.path() + "\\students.bin", dir.path() + "\\.\\students.bin");
    EXPECT_FALSE(race.heldAtOnce);
    EXPECT_TRUE(race.secondTaken);
}

TEST(WindowsLock, LocksOnTwoFilesDoNotMeet) {
    CTempDir one;
    WriteFile(one / "students.bin", "");
    WriteFile(one / "other.bin", "");
    CTempDir two;
    CFileLock first(CFileCalls::Default(), (one / "students.bin").c_str());
    CFileLock beside(CFileCalls::Default(), (one / "other.bin").c_str());
    CFileLock second(CFileCalls::Default(), (two / "students.bin").c_str());
    EXPECT_TRUE(first.status().ok()) << first.status().SystemText();
    EXPECT_TRUE(beside.status().ok()) << beside.status().SystemText();
    EXPECT_TRUE(second.status().ok()) << second.status().SystemText();
}

// The names in the user's folder for temporary files that the program's
// locks once left there.
std::vector<std::string> LockFilesInTemp() {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("studentdb-", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".lock")
            found.push_back(name);
    }
    return found;
}

TEST(WindowsLock, NothingIsLeftInTheFolderForTemporaryFiles) {
    const std::vector<std::string> before = LockFilesInTemp();
    CTempDir dir;
    CStudents store("c:\\students.bin");
    ASSERT_TRUE(store.UseFileAsGiven((dir / "students.bin").c_str()));
    ASSERT_TRUE(store.AddRecord("Ann", 20, "Math").ok());
    ASSERT_TRUE(store.AddRecord("Bob", 21, "Art").ok());
    EXPECT_EQ(store.ReadRecords(), 2);
    EXPECT_EQ(LockFilesInTemp(), before);
}

// Restores the current folder when a test that moved it ends.
class CScopedCwd {
public:
    explicit CScopedCwd(const std::string& to) : m_before(std::filesystem::current_path()) {
        std::filesystem::current_path(to);
    }
    ~CScopedCwd() {
        std::error_code ignored;
        std::filesystem::current_path(m_before, ignored);
    }
    CScopedCwd(const CScopedCwd&) = delete;
    CScopedCwd& operator=(const CScopedCwd&) = delete;

private:
    std::filesystem::path m_before;
};

TEST(WindowsPaths, ADriveRelativePathAndADriveRootAreSplitAsWindowsMeansThem) {
    CTempDir dir;
    const CScopedCwd cwd(dir.path());
    const std::string drive = std::filesystem::current_path().string().substr(0, 2);  // "C:"
    ASSERT_EQ(drive[1], ':');
    struct Case {
        std::string path;
        std::string folder;
        std::string name;
    };
    const Case cases[] = {
        {drive + "drel.bin", drive, "drel.bin"},
        {drive + "\\x.bin", drive + "\\", "x.bin"},
        {drive + "/x.bin", drive + "/", "x.bin"},
        {"plain.bin", ".", "plain.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CFileLock lock(CFileCalls::Default(), c.path.c_str(), CMissingFolder::kFail);
        EXPECT_STREQ(lock.dir(), c.folder.c_str());
        EXPECT_STREQ(lock.name(), c.name.c_str());
    }

    // A save by the drive-relative name makes the file in the current
    // folder, and nothing beside it but the locks of the files named.
    CStudents store("c:\\students.bin");
    ASSERT_TRUE(store.UseFileAsGiven((drive + "drel.bin").c_str()));
    const COutcome status = store.AddRecord("Ann", 20, "Math");
    ASSERT_TRUE(status.ok()) << status.Reason();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".drel.bin.lock", ".plain.bin.lock", "drel.bin"}));
    EXPECT_EQ(ReadFile(dir / "drel.bin").size(), sizeof(CStudent));
}

}  // namespace
