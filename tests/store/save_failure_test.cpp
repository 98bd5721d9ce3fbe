// Saves that fail: the caller hears why, the old file stays byte for byte as
// it was, the table is put back, and no temporary file is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "failed_change.h"
#include "faulty_file_calls.h"
#include "faulty_store.h"
#include "store/students.h"
#include "store_test_support.h"

namespace {

// Lowers the largest file this process may write, for one test; a write
// past it then fails with EFBIG instead of killing the process.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~CFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old;
    sighandler_t m_oldHandler;
};

// Real failures that no permission can get round, so they fail for root too.
TEST(SaveFailure, RealFailuresChangeNothing) {
    for (const NamedChange& c : kChanges) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("the disk refuses more bytes part way through the write");
            CTempDir dir;
            const std::string path = dir / "students.bin";
            WriteFile(path, NumberedRecords(3));
            CStudents store(path.c_str());
            ASSERT_EQ(store.ReadRecords(), 3);
            CFileSizeLimit limit(100);  // less than any of the changes writes
            ExpectFailedChange(store, c.change, dir.path(), path, EFBIG);
        }
        {
            SCOPED_TRACE("the student file's name is taken by a folder");
            CTempDir dir;
            const std::string path = dir / "students.bin";
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            WriteFile(path + "/keep", "x");
            CStudents store(path.c_str());
            store.m_nMaxStudents = 2;  // a table not loaded from that "file"
            ExpectFailedChange(store, c.change, dir.path(), path, EISDIR);
            EXPECT_EQ(ReadFile(path + "/keep"), "x");
        }
    }
}

TEST(SaveFailure, AFolderPathThatIsAFileFailsTheFirstSave) {
    for (const NamedChange& c : kChanges) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        WriteFile(dir / "plain", "not a folder");
        const std::string path = dir / "plain/students.bin";
        CStudents store(path.c_str());
        store.m_nMaxStudents = 2;
        ExpectFailedChange(store, c.change, dir.path(), path, ENOTDIR);
        EXPECT_EQ(ReadFile(dir / "plain"), "not a folder");
    }
}

// Every step of a save, failed the way a full disk, a broken disk or a
// refused permission would fail it.
TEST(SaveFailure, EachStepFailedThroughTheSeamChangesNothing) {
    using FS = CFaultyFileCalls;
    const FS::Step steps[] = {FS::kCreate, FS::kChown, FS::kChmod,  FS::kWrite,
                              FS::kSync,   FS::kClose, FS::kRename, FS::kSyncDir};
    const int errnums[] = {ENOSPC, EIO, EACCES};
    for (const NamedChange& c : kChanges) {
        for (FS::Step step : steps) {
            for (int errnum : errnums) {
                SCOPED_TRACE(std::string(c.what) + ": " + FS::StepName(step) + " fails with " +
                             strerror(errnum));
                CFaultyStore s;
                ASSERT_EQ(s.store.ReadRecords(), 3);

                s.fs.FailAt(step, errnum);
                ExpectFailedChange(s.store, c.change, s.dir.path(), s.path, errnum);
                if (step == FS::kSync) {
                    EXPECT_EQ(s.fs.Calls(FS::kSync), 1) << "a failed fsync is not retried";
                }

                // The store is not stuck: the same change goes through now.
                COutcome again = c.change(s.store);
                EXPECT_TRUE(again.ok()) << again.Reason();
                EXPECT_EQ(ReadFile(s.path), TableBytes(s.store));
            }
        }
    }
}

// A save that may not give the new file the old one's owner (EPERM, as for
// a member of the file's group) gives it the group alone, and one that may
// give neither goes ahead all the same: the file is saved, its mode kept.
TEST(SaveFailure, AnOwnerOrGroupRefusedWithEpermStillSaves) {
    using FS = CFaultyFileCalls;
    const struct {
        const char* what;
        int refusals;
    } kRefusals[] = {
        {"the owner may not be given", 1},
        {"neither the owner nor the group may be given", 2},
    };
    for (const auto& r : kRefusals) {
        for (const NamedChange& c : kChanges) {
            SCOPED_TRACE(std::string(r.what) + ", " + c.what);
            CFaultyStore s;
            ASSERT_EQ(s.store.ReadRecords(), 3);
            struct stat before {};
            ASSERT_EQ(stat(s.path.c_str(), &before), 0);

            s.fs.ClearLog();
            s.fs.FailAt(FS::kChown, EPERM, 1, r.refusals);
            const COutcome status = c.change(s.store);
            EXPECT_TRUE(status.ok()) << status.Reason();
            const auto& log = s.fs.Log();
            const auto refused =
                std::find_if(log.begin(), log.end(), [](const FS::Call& call) { return call.failed; });
            ASSERT_TRUE(refused != log.end() && refused + 1 != log.end());
            EXPECT_EQ(refused[1].step, FS::kChown) << "the group is not tried alone";

            EXPECT_EQ(ReadFile(s.path), TableBytes(s.store));
            struct stat after {};
            ASSERT_EQ(stat(s.path.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(LeftBehind(s.dir.path()), std::vector<std::string>());
        }
    }
}

// The folder sync fails after the new file took the old one's place, and
// putting the old file back fails too, at each step of that save: the file
// keeps the change, so does the table, and the caller hears that the change
// is saved but may not survive a power cut, and why.
TEST(SaveFailure, AFailedFolderSyncAfterTheRenameIsReportedWhenTheUndoFailsToo) {
    using FS = CFaultyFileCalls;
    const FS::Step undoSteps[] = {FS::kCreate, FS::kWrite, FS::kSync, FS::kRename};
    for (const NamedChange& c : StoreChanges()) {
        for (FS::Step undoStep : undoSteps) {
            SCOPED_TRACE(std::string(c.what) + ": the undo's " + FS::StepName(undoStep) + " fails");
            CFaultyStore s;
            ASSERT_EQ(s.store.ReadRecords(), 3);

            s.fs.FailAt(FS::kSyncDir, EIO);
            s.fs.FailAt(undoStep, ENOSPC, 2);  // the first is the change's own save
            COutcome status = c.change(s.store);
            EXPECT_EQ(status.saved(), CSaved::kUnsynced);
            EXPECT_EQ(status.systemCode(), EIO);
            EXPECT_STREQ(status.Reason(), strerror(EIO));
            EXPECT_EQ(ReadFile(s.path), TableBytes(s.store));
            EXPECT_NE(ReadFile(s.path), NumberedRecords(3));
            EXPECT_EQ(LeftBehind(s.dir.path()), std::vector<std::string>());
        }
    }
}

// The sweep of a crashed save's leftovers is best effort: a folder that
// cannot be listed keeps them, and the save goes on.
TEST(SaveFailure, AFolderThatCannotBeListedKeepsTheLeftoversAndSaves) {
    using FS = CFaultyFileCalls;
    CFaultyStore s;
    ASSERT_EQ(s.store.ReadRecords(), 3);
    const std::string leftover = s.dir / ".students.bin.tmp-AbC123";
    WriteFile(leftover, "half a save");

    s.fs.FailAt(FS::kListDir, EIO);
    COutcome status = s.store.AddRecord("Ann", 20, "Math");
    ASSERT_TRUE(status.ok()) << status.Reason();
    EXPECT_EQ(s.fs.Calls(FS::kListDir), 1);
    EXPECT_EQ(ReadFile(s.path), NumberedRecords(3) + Record("Ann", 20, "Math"));
    EXPECT_EQ(ReadFile(leftover), "half a save");
}

TEST(SaveFailure, ShortAndInterruptedWritesStillSaveEverything) {
    using FS = CFaultyFileCalls;
    CFaultyStore s;
    ASSERT_EQ(s.store.ReadRecords(), 3);

    s.fs.LimitWrites(100);
    s.fs.FailAt(FS::kWrite, EINTR, 2);
    COutcome status = s.store.AddRecord("Ann", 20, "Math");
    ASSERT_TRUE(status.ok()) << status.Reason();
    EXPECT_EQ(ReadFile(s.path), NumberedRecords(3) + Record("Ann", 20, "Math"));
    EXPECT_GT(s.fs.Calls(FS::kWrite), 5);
}

TEST(Status, SaysWhatHappened) {
    struct Case {
        COutcome status;
        CSaved saved;
        bool full;
        std::string reason;
    };
    const Case cases[] = {
        {COutcome::Ok(), CSaved::kSaved, false, ""},
        {COutcome::Of(COutcome::CKind::kFull), CSaved::kNotSaved, true, "the student list is full"},
        {COutcome::SystemError(ENOSPC), CSaved::kNotSaved, false, strerror(ENOSPC)},
        {COutcome::SystemError(ENOTDIR), CSaved::kNotSaved, false, strerror(ENOTDIR)},
        {COutcome::SavedUnsynced(EIO), CSaved::kUnsynced, false, strerror(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.status.saved(), c.saved);
        EXPECT_EQ(c.status.ok(), c.saved == CSaved::kSaved);
        EXPECT_EQ(c.status.Is(COutcome::CKind::kFull), c.full);
        EXPECT_EQ(c.status.Reason(), c.reason);
    }
}

}  // namespace
