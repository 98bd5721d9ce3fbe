// Changes made under the lock to what the file holds now: two stores on one
// file, one changing it between the other's listing and its change, and a
// change that must wait while another copy holds the lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "faulty_file_calls.h"
#include "store/students.h"
#include "store_test_support.h"
#include "wait_seen.h"

namespace {

using Change = std::function<COutcome(CStudents&)>;

const std::string kBob = Record("Bob", 20, "Art");
const std::string kCarol = Record("Carol", 20, "Law");

Change Add(const char* name) {
    return [=](CStudents& s) {
        return s.AddRecord(name, 20, name[0] == 'B' ? "Art" : "Law");
    };
}
Change Edit(int16_t pos, const char* name) {
    return [=](CStudents& s) {
        return s.EditRecord(pos, name, 20, name[0] == 'B' ? "Art" : "Law");
    };
}
Change Delete(int16_t pos) {
    return [=](CStudents& s) {
        return s.DeleteRecord(pos);
    };
}

std::string Numbered(std::initializer_list<int> numbers) {
    std::string file;
    for (int n : numbers) {
        file += NumberedRecord(n);
    }
    return file;
}

struct Interleaving {
    const char* what;
    std::string file;  // before either copy starts
    Change other;      // the other copy's change, after this one listed
    Change mine;
    const char* reason;  // of mine: "" when saved
    std::string after;   // the file at the end
};

// Copy A lists the file; copy B changes it; then A makes its change.
TEST(LockedChange, AChangeStartsFromWhatTheFileHoldsNow) {
    const std::string kFull = NumberedRecords(99);
    const std::vector<Interleaving> cases = {
        {"an add after another copy's add keeps both", Numbered({0, 1}), Add("Bob"), Add("Carol"), "",
         Numbered({0, 1}) + kBob + kCarol},
        {"an edit after another copy's add keeps the add", Numbered({0, 1}), Add("Bob"), Edit(0, "Carol"), "",
         kCarol + Numbered({1}) + kBob},
        {"an edit after another copy's edit of another record keeps both", Numbered({0, 1}), Edit(0, "Bob"),
         Edit(1, "Carol"), "", kBob + kCarol},
        {"an edit of a record another copy edited is refused", Numbered({0, 1}), Edit(1, "Bob"),
         Edit(1, "Carol"), "changed by another program", Numbered({0}) + kBob},
        {"an edit of a record another copy rewrote byte for byte goes ahead", Numbered({0, 1}),
         [](CStudents& s) { return s.EditRecord(1, "Student 1", 1, "Dept 1"); }, Edit(1, "Carol"), "",
         Numbered({0}) + kCarol},
        {"an edit after another copy deleted a record before it is refused", Numbered({0, 1, 2}), Delete(0),
         Edit(1, "Carol"), "changed by another program", Numbered({1, 2})},
        {"a delete after another copy's edit of another record keeps the edit", Numbered({0, 1, 2}),
         Edit(2, "Bob"), Delete(0), "", Numbered({1}) + kBob},
        {"a delete after another copy's add keeps the add", Numbered({0, 1}), Add("Bob"), Delete(1), "",
         Numbered({0}) + kBob},
        {"a delete of a record another copy deleted is refused", Numbered({0, 1, 2}), Delete(1), Delete(1),
         "changed by another program", Numbered({0, 2})},
        {"a delete of the last record after another copy deleted it is refused", Numbered({0, 1}), Delete(1),
         Delete(1), "changed by another program", Numbered({0})},
        {"an add when another copy took the last place is refused", kFull, Add("Bob"), Add("Carol"),
         "the student list is full", kFull + kBob},
        {"an edit after another copy emptied the file is refused", Numbered({0, 1}), Delete(0), Delete(0),
         "changed by another program", Numbered({1})},
    };
    for (const Interleaving& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string path = dir / "students.bin";
        WriteFile(path, c.file);
        CStudents mine(path.c_str());
        CStudents other(path.c_str());
        ASSERT_EQ(size_t(mine.ReadRecords()) * sizeof(CStudent), c.file.size());
        ASSERT_GT(other.ReadRecords(), 0);

        const COutcome theirs = c.other(other);
        ASSERT_TRUE(theirs.ok()) << theirs.Reason();
        const COutcome status = c.mine(mine);
        EXPECT_STREQ(status.Reason(), c.reason);
        EXPECT_EQ(ReadFile(path), c.after);
        EXPECT_EQ(TableBytes(mine), c.after) << "the table is not the file";
        EXPECT_EQ(LeftBehind(dir.path()), std::vector<std::string>());
    }
}

TEST(LockedChange, AFileRemovedSinceTheListingHoldsNoRecords) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, Numbered({0, 1}));
    CStudents store(path.c_str());
    ASSERT_EQ(store.ReadRecords(), 2);
    ASSERT_EQ(unlink(path.c_str()), 0);

    EXPECT_TRUE(store.EditRecord(0, "Bob", 20, "Art").Is(COutcome::CKind::kChanged));
    EXPECT_EQ(store.m_nMaxStudents, 0);
    EXPECT_FALSE(Exists(path));
    ASSERT_TRUE(store.AddRecord("Carol", 20, "Law").ok());
    EXPECT_EQ(ReadFile(path), kCarol);
}

TEST(LockedChange, APositionOutsideTheListIsRefusedAndChangesNothing) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, Numbered({0, 1}));
    CStudents store(path.c_str());
    ASSERT_EQ(store.ReadRecords(), 2);
    const CTableSnapshot before(store);
    for (int16_t pos : {int16_t(-1), int16_t(2), int16_t(100), int16_t(32767)}) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(store.EditRecord(pos, "Bob", 20, "Art").systemCode(), EINVAL);
        EXPECT_EQ(store.DeleteRecord(pos).systemCode(), EINVAL);
        EXPECT_TRUE(before == CTableSnapshot(store));
        EXPECT_EQ(ReadFile(path), Numbered({0, 1}));
    }
}

struct ManyCase {
    const char* what;
    std::string file;
    bool append;  // else replace
    int16_t count;
    const char* reason;
    std::string after;
};

TEST(LockedChange, AppendAndReplaceTakeWholeRecordsUnderTheSameRules) {
    const std::string given = Numbered({7, 8, 9});
    const std::vector<ManyCase> cases = {
        {"append to a missing file", "", true, 3, "", given},
        {"append after what the file holds", Numbered({0, 1}), true, 3, "", Numbered({0, 1}) + given},
        {"append up to exactly 100", NumberedRecords(97), true, 3, "", NumberedRecords(97) + given},
        {"append past 100 adds none", NumberedRecords(98), true, 3, "the student list is full",
         NumberedRecords(98)},
        {"append nothing", Numbered({0}), true, 0, "", Numbered({0})},
        {"replace what the file holds", Numbered({0, 1, 2, 3}), false, 3, "", given},
        {"replace with nothing", Numbered({0, 1}), false, 0, "", ""},
        {"replace a file of more than 100", NumberedRecords(101), false, 3,
         "the student file holds more than 100 records", NumberedRecords(101)},
        {"append to a file of more than 100", NumberedRecords(101), true, 1,
         "the student file holds more than 100 records", NumberedRecords(101)},
    };
    for (const ManyCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string path = dir / "students.bin";
        if (!c.file.empty()) {
            WriteFile(path, c.file);
        }
        CStudents store(path.c_str());
        const auto* records = reinterpret_cast<const CStudent*>(given.data());
        const COutcome status =
            c.append ? store.AppendRecords(records, c.count) : store.ReplaceRecords(records, c.count);
        EXPECT_STREQ(status.Reason(), c.reason);
        EXPECT_EQ(ReadFile(path), c.after);
    }

    CTempDir dir;
    std::string many = NumberedRecords(101);
    CStudents store((dir / "students.bin").c_str());
    EXPECT_TRUE(
        store.ReplaceRecords(reinterpret_cast<const CStudent*>(many.data()), 101).Is(COutcome::CKind::kFull));
    EXPECT_FALSE(Exists(dir / "students.bin"));
}

// ---- the lock ----

// True once the wait has been noticed; false when it never is within seconds.
bool WaitsForTheLock(const CWaitSeen& seen) {
    for (int i = 0; i < 5000 && seen.shown == 0; ++i) {
        usleep(1000);
    }
    return seen.shown != 0;
}

// Another copy's lock on the student file, as it takes it.
int LockFile(const std::string& path, int how) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && flock(fd, how) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Another copy in the middle of a save, holding the lock: it has written
// its new table into a temporary file, which a change that did not wait
// would remove or overwrite.
TEST(LockedChange, AChangeWaitsForTheLockAndKeepsTheOtherCopysSave) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, Numbered({0}));
    CStudents store(path.c_str());
    ASSERT_EQ(store.ReadRecords(), 1);

    CWaitSeen seen;
    store.SetLockWait(seen.NoticeAtOnce());

    const int held = LockFile(path, LOCK_EX);
    ASSERT_GE(held, 0);
    const std::string othersTemp = dir / ".students.bin.tmp-Other1";
    WriteFile(othersTemp, Numbered({0}) + kBob);

    COutcome status = COutcome::Ok();
    std::thread change([&] { status = store.AddRecord("Carol", 20, "Law"); });
    const bool waiting = WaitsForTheLock(seen);
    EXPECT_TRUE(waiting) << "the change did not wait for the lock";
    EXPECT_EQ(ReadFile(othersTemp), Numbered({0}) + kBob);

    // The other copy's save ends: it locks its new file before the rename
    // gives it the name, and lets go of both once it is done.
    const int newcomer = LockFile(othersTemp, LOCK_EX);
    ASSERT_GE(newcomer, 0);
    ASSERT_EQ(rename(othersTemp.c_str(), path.c_str()), 0);
    ASSERT_EQ(close(held), 0);
    EXPECT_EQ(ReadFile(path), Numbered({0}) + kBob) << "the change did not wait for the new file's lock";
    ASSERT_EQ(close(newcomer), 0);
    change.join();
    ASSERT_TRUE(status.ok()) << status.Reason();
    EXPECT_EQ(ReadFile(path), Numbered({0}) + kBob + kCarol);
    EXPECT_EQ(LeftBehind(dir.path()), std::vector<std::string>());
}

// The file moved away while a change waits for its lock, and a link to it
// left in its place: once the lock is free, the change follows the link, as
// it would have from the start, rather than fail on the link that came.
TEST(LockedChange, AFileTurnedIntoALinkWhileAChangeWaitsIsChangedWhereTheLinkLeads) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    const std::string kept = dir / "kept";
    const std::string target = kept + "/students.bin";
    ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
    WriteFile(path, Numbered({0}));
    const int held = LockFile(path, LOCK_EX);
    ASSERT_GE(held, 0);

    CWaitSeen seen;
    CStudents store(path.c_str());
    store.SetLockWait(seen.NoticeAtOnce());
    COutcome status = COutcome::Ok();
    std::thread change([&] { status = store.AddRecord("Carol", 20, "Law"); });
    const bool waiting = WaitsForTheLock(seen);
    EXPECT_TRUE(waiting) << "the change did not wait for the lock";
    EXPECT_EQ(rename(path.c_str(), target.c_str()), 0);
    EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(close(held), 0);
    change.join();
    ASSERT_TRUE(status.ok()) << status.Reason();
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadFile(target), Numbered({0}) + kCarol);
    EXPECT_EQ(LeftBehind(dir.path()), std::vector<std::string>());
    EXPECT_EQ(LeftBehind(kept), std::vector<std::string>());
}

// A wait of nothing (STUDENTDB_LOCK_WAIT=0) still tries once: a lock that
// nobody holds is taken, on a new file (its folder's) as on one there, and
// only a held one is given up at once.
TEST(LockedChange, AWaitOfNothingTakesAFreeLockAndGivesUpOnAHeldOne) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    CStudents store(path.c_str());
    CLockWait none;
    none.giveUpAfter = std::chrono::milliseconds(0);
    store.SetLockWait(none);
    ASSERT_TRUE(store.AddRecord("Bob", 20, "Art").ok());
    ASSERT_TRUE(store.AddRecord("Carol", 20, "Law").ok());
    EXPECT_EQ(ReadFile(path), kBob + kCarol);

    const int held = LockFile(path, LOCK_SH);
    ASSERT_GE(held, 0);
    EXPECT_TRUE(store.DeleteRecord(1).Is(COutcome::CKind::kInUse));
    ASSERT_EQ(close(held), 0);
    EXPECT_EQ(ReadFile(path), kBob + kCarol);
}

// A change to the file as this store last loaded or saved it does not read
// it again; any other change to it since, by another copy or another tool,
// even one that keeps its size, makes the next change read it first.
TEST(LockedChange, OnlyAFileChangedSinceTheLastLoadOrSaveIsReadAgain) {
    using FS = CFaultyFileCalls;
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> meddle;
        bool readAgain;
        std::string after;  // the file after the change (Carol added)
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, false, Numbered({0}) + kBob + kCarol},
        {"another copy's add",
         [](const std::string& path) {
             CStudents other(path.c_str());
             ASSERT_EQ(other.ReadRecords(), 2);
             ASSERT_TRUE(other.AddRecord("Bob", 20, "Art").ok());
         },
         true, Numbered({0}) + kBob + kBob + kCarol},
        {"another copy's edit, of the same size",
         [](const std::string& path) {
             CStudents other(path.c_str());
             ASSERT_EQ(other.ReadRecords(), 2);
             ASSERT_TRUE(other.EditRecord(0, "Carol", 20, "Law").ok());
         },
         true, kCarol + kBob + kCarol},
        {"another tool's write in place, of the same size",
         [](const std::string& path) {
             const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, kCarol.data(), kCarol.size(), 0), static_cast<ssize_t>(kCarol.size()));
             close(fd);
         },
         true, kCarol + kBob + kCarol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string path = dir / "students.bin";
        WriteFile(path, Numbered({0}));
        FS fs;
        CStudents store(path.c_str(), fs);
        ASSERT_EQ(store.ReadRecords(), 1);
        ASSERT_TRUE(store.AddRecord("Bob", 20, "Art").ok());
        EXPECT_EQ(fs.Calls(FS::kOpenRead), 1) << "the add found the file as it was loaded";

        c.meddle(path);
        ASSERT_TRUE(store.AddRecord("Carol", 20, "Law").ok());
        EXPECT_EQ(fs.Calls(FS::kOpenRead), c.readAgain ? 2 : 1);
        EXPECT_EQ(ReadFile(path), c.after);
        EXPECT_EQ(TableBytes(store), c.after);
    }
}

// A load takes the lock shared: it waits while another copy holds it to
// change the file (a save overwrites the spare, which may be the very file
// a reader opened before the last swap), and never while others only read.
TEST(LockedChange, ALoadWaitsWhileAnotherCopyChangesTheFileButNotWhileOthersRead) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, Numbered({0}));
    CStudents store(path.c_str());
    CWaitSeen seen;
    store.SetLockWait(seen.NoticeAtOnce());

    const int reading = LockFile(path, LOCK_SH);
    ASSERT_GE(reading, 0);
    EXPECT_EQ(store.ReadRecords(), 1);
    EXPECT_EQ(seen.shown, 0) << "a load waited for another reader";
    ASSERT_EQ(close(reading), 0);

    const int changing = LockFile(path, LOCK_EX);
    ASSERT_GE(changing, 0);
    int16_t loaded = -1;
    std::thread load([&] { loaded = store.ReadRecords(); });
    const bool waiting = WaitsForTheLock(seen);
    EXPECT_TRUE(waiting) << "the load did not wait for the lock";
    // The other copy overwrites the file in place, as a save overwrites the
    // spare, and lets go: the load reads the whole new table.
    WriteFile(path, Numbered({0}) + kBob + kCarol);
    ASSERT_EQ(close(changing), 0);
    load.join();
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ(TableBytes(store), Numbered({0}) + kBob + kCarol);
}

}  // namespace
