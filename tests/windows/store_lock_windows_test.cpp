// The lock every change takes on the student file's folder, on Windows: a
// second lock waits until the first is let go, whatever path names the
// folder, and locks on two folders do not meet.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "store_test_support.h"
#include "system/file_lock.h"
#include "system/file_system.h"

namespace {

// Takes a lock on `second` while one on `first` is held, and says whether
// the second was held before the first was let go.
struct CLockRace {
    bool heldAtOnce = false;
    bool secondTaken = false;
};

CLockRace Race(const std::string& first, const std::string& second) {
    CLockRace race;
    auto held = std::make_unique<CFileLock>(CFileSystem::Default(), first.c_str());
    EXPECT_TRUE(held->status().ok()) << held->status().Reason();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        CFileLock lock(CFileSystem::Default(), second.c_str());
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
    CTempDir dir;
    const CLockRace race = Race(dir / "students.bin", dir / "students.bin");
    EXPECT_FALSE(race.heldAtOnce);
    EXPECT_TRUE(race.secondTaken);
}

TEST(WindowsLock, AnyPathToTheFolderFindsTheSameLock) {
    CTempDir dir;
    const CLockRace race = Race(dir.path() + "\\students.bin", dir.path() + "\\.\\other.bin");
    EXPECT_FALSE(race.heldAtOnce);
    EXPECT_TRUE(race.secondTaken);
}

TEST(WindowsLock, LocksOnTwoFoldersDoNotMeet) {
    CTempDir one;
    CTempDir two;
    CFileLock first(CFileSystem::Default(), (one / "students.bin").c_str());
    CFileLock second(CFileSystem::Default(), (two / "students.bin").c_str());
    EXPECT_TRUE(first.status().ok()) << first.status().Reason();
    EXPECT_TRUE(second.status().ok()) << second.status().Reason();
}

}  // namespace
