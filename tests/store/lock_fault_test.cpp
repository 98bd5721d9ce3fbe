// The lock's own steps, failed through the seam: the open of the folder and
// of the file, the flock, the folders made on the way, the look at a link's
// folder and the read of the link, and the check under the lock that the
// name still leads to the file locked. Each change is
// refused with the system's reason and leaves nothing changed; a close that
// only read, which has nothing to tell, holds nothing up. And the files the
// lock holds: every one that has had the name, until the change ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "failed_change.h"
#include "faulty_file_calls.h"
#include "faulty_store.h"
#include "store/students.h"
#include "store_test_support.h"

namespace {

using FS = CFaultyFileCalls;

struct LockFault {
    const char* what;
    FS::Step step;
    int errnum;
    bool fileExists;           // else the folder stands in for it, or is not there at all
    bool throughLink = false;  // the name given is a link to the file
};

const LockFault kLockFaults[] = {
    {"flock finds no lock left to give", FS::kLock, ENOLCK, true},
    {"flock meets an I/O error", FS::kLock, EIO, true},
    {"flock on the folder that stands in for a file not made yet", FS::kLock, ENOLCK, false},
    {"the file may not be opened to lock it", FS::kOpenToLock, EACCES, true},
    {"the folder may not be opened", FS::kOpenDir, EACCES, true},
    {"the missing folder may not be made", FS::kMakeDir, EACCES, false},
    {"the check that the name still leads to the file locked fails", FS::kIsSameFile, EIO, true},
    {"the folder of a link on the way may not be looked at", FS::kStat, EACCES, true, true},
    {"the link on the way cannot be read", FS::kReadLink, EIO, true, true},
};

TEST(LockFault, EachStepOfTheLockFailedRefusesTheChangeAndChangesNothing) {
    for (const LockFault& f : kLockFaults) {
        for (const NamedChange& c : kChanges) {
            SCOPED_TRACE(std::string(f.what) + ", " + c.what);
            CTempDir dir;
            // A file not made yet is in a folder not made yet, which the
            // first save makes.
            const std::string folder = f.fileExists ? dir.path() : dir / "data";
            const std::string path = folder + "/students.bin";
            if (f.throughLink) {
                ASSERT_EQ(symlink("linked.bin", path.c_str()), 0) << strerror(errno);
            }
            FS fs;
            CStudents store(path.c_str(), fs);
            if (f.fileExists) {
                WriteFile(path, NumberedRecords(3));
                ASSERT_EQ(store.ReadRecords(), 3);
            } else {
                store.m_nMaxStudents = 2;  // a table not loaded from the missing file
            }

            fs.FailAt(f.step, f.errnum);
            ExpectFailedChange(store, c.change, dir.path(), path, f.errnum);
            EXPECT_GT(fs.Calls(f.step), 0) << "the step was never reached";
            EXPECT_EQ(Exists(folder), f.fileExists || f.step != FS::kMakeDir);
            struct stat named {};
            EXPECT_EQ(lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode), f.throughLink);

            if (f.fileExists) {  // the store is not stuck: the change goes through now
                const COutcome again = c.change(store);
                EXPECT_TRUE(again.ok()) << again.Reason();
                EXPECT_EQ(ReadFile(path), TableBytes(store));
            }
        }
    }
}

// Every file that has had the name stays locked until the change ends: the
// file, the spare that could not be swapped in, the save's new file, and
// the new file of the undo once the folder sync after the rename failed.
// None of them is let go early, so the undo locks its own and goes ahead.
TEST(LockFault, AnUndoAfterASpareThatCouldNotBeSwappedLocksItsNewFileToo) {
    CFaultyStore loaded;
    auto& [dir, path, fs, store] = loaded;
    ASSERT_EQ(store.ReadRecords(), 3);
    ASSERT_TRUE(store.WriteRecords().ok());  // the first save sets up the spare
    const int renames = fs.Calls(FS::kRename);

    fs.FailAt(FS::kExchange, EINVAL);  // a file system that cannot swap two names
    fs.FailAt(FS::kSyncDir, EIO);      // the one after the full path's rename
    const COutcome status = store.AddRecord("Ann", 20, "Math");
    EXPECT_FALSE(status.ok()) << "the undo was not saved";
    EXPECT_EQ(status.systemCode(), EIO) << status.Reason();
    EXPECT_EQ(fs.Calls(FS::kRename), renames + 2) << "the save, then its undo";
    EXPECT_EQ(ReadFile(path), NumberedRecords(3));
    EXPECT_EQ(store.m_nMaxStudents, 3);
    EXPECT_EQ(LeftBehind(dir.path()), std::vector<std::string>());
}

// A load takes the lock shared: a flock that fails there fails the load with
// its reason, and the next load reads the file.
TEST(LockFault, AFailedSharedLockFailsTheLoadWithItsReason) {
    for (const int errnum : {ENOLCK, EIO}) {
        SCOPED_TRACE(strerror(errnum));
        CFaultyStore unloaded;
        auto& [dir, path, fs, store] = unloaded;
        fs.FailAt(FS::kLockShared, errnum);
        EXPECT_EQ(store.ReadRecords(), 0);
        EXPECT_EQ(store.LastReadStatus().systemCode(), errnum) << store.LastReadStatus().Reason();
        EXPECT_EQ(fs.Calls(FS::kLockShared), 1);
        EXPECT_EQ(store.ReadRecords(), 3);
        EXPECT_EQ(ReadFile(path), NumberedRecords(3));
    }
}

// A close of what was only read cannot lose anything, so one that fails is
// no failure of the change.
TEST(LockFault, AFailedCloseOfWhatWasOnlyReadHoldsNothingUp) {
    for (const NamedChange& c : kChanges) {
        SCOPED_TRACE(c.what);
        CFaultyStore loaded;
        auto& [dir, path, fs, store] = loaded;
        ASSERT_EQ(store.ReadRecords(), 3);
        fs.FailAt(FS::kCloseReadOnly, EIO);
        const COutcome status = c.change(store);
        EXPECT_TRUE(status.ok()) << status.Reason();
        EXPECT_GT(fs.Calls(FS::kCloseReadOnly), 0);
        EXPECT_EQ(ReadFile(path), TableBytes(store));
        EXPECT_EQ(LeftBehind(dir.path()), std::vector<std::string>());
    }
}

}  // namespace
