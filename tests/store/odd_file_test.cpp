// Student files a save must not replace: one that cannot be read whole, one
// of more than 100 records, one this user may not write; and what a save
// keeps of the file it replaces: a symbolic link to it, its owner.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "faulty_file_calls.h"
#include "faulty_store.h"
#include "ordinary_user.h"
#include "store/students.h"
#include "store_test_support.h"

namespace {

using FS = CFaultyFileCalls;
const std::vector<NamedChange>& kChanges = StoreChanges();

// What stands at `path`: its type and, for a regular file, its bytes.
std::string WhatIsAt(const std::string& path) {
    // lstat looks at the name itself, so a link put in the file's place would show as a link and
    // not as the file behind it.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    // The type bits come out as a decimal number, so a regular file holding "abc" gives
    // "32768:abc". The permission bits are masked off: a changed mode does not show here and has
    // to be checked with ModeOf.
    return std::to_string(st.st_mode & S_IFMT) + ":" + ReadFile(path);
}

// Each change is refused with `reason`; the table, the file and the folder
// stay as they were.
void ExpectEveryChangeRefused(
    CStudents& store, const std::string& dir, const std::string& path, const std::string& reason,
    const std::function<void()>& arm = [] {}) {
    for (const NamedChange& c : kChanges) {
        SCOPED_TRACE(c.what);
        // Table and file are noted anew for each change, before the fault is armed, so a
        // difference is pinned on the change named in the trace.
        const CTableSnapshot table(store);
        const std::string file = WhatIsAt(path);
        // A fault is used up by the call it fails, so it has to be armed again for each change;
        // armed once before the loop, it would fail the first change and let the second through.
        arm();
        const COutcome status = c.change(store);
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.Reason(), reason);
        EXPECT_TRUE(table == CTableSnapshot(store));
        EXPECT_EQ(WhatIsAt(path), file);
        // The store passed in must not have saved yet: its first save would leave a spare, whose
        // name starts with a dot and would be counted here.
        EXPECT_EQ(HiddenNames(dir), std::vector<std::string>());
    }
}

// ---- a file that cannot be read whole ----

struct LoadFailure {
    const char* what;
    // Puts something odd in the file's place; false when this system cannot.
    std::function<bool(const std::string& path)> replace;
    FS::Step step;  // or, with no `replace`, the step that fails
    int errnum;
    // Which call of the step fails, counted from the arming: 3 lets two calls through. Rows with a
    // `replace` fill step, errnum and nth with values that are not used.
    int nth;
    std::string reason;
};

bool MakeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below takes the closing NUL too, so a path exactly as long as sun_path is already
    // too long. Where sun_path has 108 bytes, as on Linux, the longest path that fits has 107
    // characters.
    if (path.size() >= sizeof address.sun_path)
        return false;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // It is bind that makes the name in the folder. Closing the descriptor does not remove it, so
    // what stays behind is a socket nobody listens on, which open() refuses with ENXIO.
    bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return made;
}

TEST(OddFile, AFileThatCannotBeReadWholeIsNeverReplaced) {
    // The old file has to go first, since mkdir, mkfifo and mknod refuse a name that exists.
    // `make` follows their convention of 0 for success, and is captured by copy because the
    // function returned is called long after this one ends.
    const auto replaceBy = [](std::function<int(const char*)> make) {
        return [make](const std::string& path) {
            return unlink(path.c_str()) == 0 && make(path.c_str()) == 0;
        };
    };
    // The reason is the system's where a system call fails, and the store's own "not a regular
    // file" where a FIFO or a device is found. A plain open of a FIFO for reading waits for a
    // writer, so a store that opened it that way would hang here instead of failing.
    const std::vector<LoadFailure> cases = {
        {"the open is refused", nullptr, FS::kOpenRead, EACCES, 1, strerror(EACCES)},
        {"the open meets an I/O error", nullptr, FS::kOpenRead, EIO, 1, strerror(EIO)},
        {"its status cannot be read", nullptr, FS::kFstat, EIO, 1, strerror(EIO)},
        {"the first read fails", nullptr, FS::kRead, EIO, 1, strerror(EIO)},
        {"a read fails midway", nullptr, FS::kRead, EIO, 3, strerror(EIO)},
        {"a folder in its place", replaceBy([](const char* p) { return mkdir(p, 0700); }), FS::kStepCount, 0,
         0, strerror(EISDIR)},
        {"a FIFO in its place, with no writer", replaceBy([](const char* p) { return mkfifo(p, 0600); }),
         FS::kStepCount, 0, 0, "not a regular file"},
        {"a device in its place",
         replaceBy([](const char* p) { return mknod(p, S_IFCHR | 0600, makedev(1, 3)); }), FS::kStepCount, 0,
         0, "not a regular file"},
        {"a socket in its place",
         [](const std::string& p) { return unlink(p.c_str()) == 0 && MakeSocket(p); }, FS::kStepCount, 0, 0,
         strerror(ENXIO)},
    };
    for (const LoadFailure& c : cases) {
        SCOPED_TRACE(c.what);
        CFaultyStore s;
        // With one record to a read, the third read comes when two of the three records are in,
        // which is the row that fails midway.
        s.fs.LimitReads(sizeof(CStudent));  // so that a read can fail midway
        ASSERT_EQ(s.store.ReadRecords(), 3);
        // Making a device usually takes root, and a socket needs a short enough path, so such a
        // row is passed over and the remaining ones still run.
        if (c.replace && !c.replace(s.path)) {
            std::cout << "skipped: cannot make " << c.what << " here\n";
            continue;
        }
        const auto arm = [&] {
            if (!c.replace)
                s.fs.FailAt(c.step, c.errnum, c.nth);
        };

        // The list shows what the table holds.
        const CTableSnapshot table(s.store);
        arm();
        // A load that fails returns 0 yet leaves the three records in the table, so 0 does not
        // mean an empty table. The failed load also matters to the changes below: a store whose
        // last load was good does not read an unchanged file again, and would not reach the armed
        // step.
        EXPECT_EQ(s.store.ReadRecords(), 0);
        EXPECT_TRUE(table == CTableSnapshot(s.store));
        ExpectEveryChangeRefused(s.store, s.dir.path(), s.path, c.reason, arm);

        // Once the file can be read again, changes go ahead.
        if (c.replace) {
            // remove_all, because a folder may stand there, which unlink would not remove.
            std::filesystem::remove_all(s.path);
            WriteFile(s.path, NumberedRecords(3));
        }
        const COutcome status = s.store.AddRecord("Ann", 20, "Math");
        ASSERT_TRUE(status.ok()) << status.Reason();
        EXPECT_EQ(ReadFile(s.path), NumberedRecords(3) + Record("Ann", 20, "Math"));
    }
}

// Permissions hold only for an ordinary user: root reads any file.
TEST(OddFile, AFileThisUserMayNotReadIsNeverReplaced) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(3));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // The body gives its verdict as a bool, which comes back in run.held; run.ran tells apart a
    // check that failed from one that could not be run.
    const COrdinaryUserRun run = AsOrdinaryUser({dir.path(), path}, [&] {
        CStudents store(path.c_str());
        store.m_nMaxStudents = 2;  // a table listed before the mode changed
        // The add comes before any load, so it has to find out for itself that the file cannot be
        // read. The count of 2 checked below then shows that neither the refused add nor the
        // failed load touched the table.
        const COutcome status = store.AddRecord("Ann", 20, "Math");
        return store.ReadRecords() == 0 && status.systemCode() == EACCES && store.m_nMaxStudents == 2 &&
               HiddenNames(dir.path()).empty();
    });
    if (!run.ran)
        GTEST_SKIP() << run.whyNotRun;
    EXPECT_TRUE(run.held);
    // Mode 0 shuts out this process too unless it is root, so the file is opened up again before
    // its bytes are compared.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadFile(path), NumberedRecords(3));
}

// ---- more than 100 records ----

TEST(OddFile, AFileOfMoreThan100RecordsIsListedButNeverReplacedByAChange) {
    // 101 whole records, the same with 7 bytes of a 102nd, and 150: the refusal must not depend on
    // the size being a whole number of records or just one over.
    for (size_t bytes : {101 * sizeof(CStudent), 101 * sizeof(CStudent) + 7, 150 * sizeof(CStudent)}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        CTempDir dir;
        const std::string path = dir / "students.bin";
        const std::string file = NumberedRecords(150).substr(0, bytes);
        WriteFile(path, file);
        CStudents store(path.c_str());
        ASSERT_EQ(store.ReadRecords(), 100);
        EXPECT_EQ(TableBytes(store), file.substr(0, 100 * sizeof(CStudent)));
        ExpectEveryChangeRefused(store, dir.path(), path, "the student file holds more than 100 records");
    }
}

// The limit counts whole records: 100 and one byte is still 100, so the change is allowed.
// Positions start at 0, so deleting 99 removes the last record, and the save writes 99 records
// without the stray byte.
TEST(OddFile, AStrayByteAfterTheHundredthRecordIsDroppedAsAPartRecord) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(100) + "\x1a");
    CStudents store(path.c_str());
    ASSERT_EQ(store.ReadRecords(), 100);
    ASSERT_TRUE(store.DeleteRecord(99).ok());
    EXPECT_EQ(ReadFile(path), NumberedRecords(99));
}

// ---- a file this user may not write ----

TEST(OddFile, AFileThisUserMayNotWriteIsNotReplaced) {
    {
        // Renaming a new file over an old one needs write permission on the folder, not on the
        // file, so the system would let the save through. The refusal has to come from the store's
        // own access check, which is the step failed here.
        SCOPED_TRACE("write permission refused, through the seam");
        CFaultyStore s;
        ASSERT_EQ(s.store.ReadRecords(), 3);
        ExpectEveryChangeRefused(s.store, s.dir.path(), s.path, strerror(EACCES),
                                 [&] { s.fs.FailAt(FS::kAccess, EACCES); });
    }
    for (mode_t mode : {mode_t(0444), mode_t(0400), mode_t(0555)}) {
        // The mode is printed in decimal: 0444 shows as 292.
        SCOPED_TRACE("mode " + std::to_string(mode) + ", as an ordinary user");
        CTempDir dir;
        const std::string path = dir / "students.bin";
        WriteFile(path, NumberedRecords(3));
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const COrdinaryUserRun run = AsOrdinaryUser({dir.path(), path}, [&] {
            CStudents store(path.c_str());
            bool refused = store.ReadRecords() == 3;
            // The && stops at the first change that is not refused with EACCES; the later ones are
            // then not tried and the verdict stays false.
            for (const NamedChange& c : kChanges)
                refused = refused && c.change(store).systemCode() == EACCES;
            return refused && HiddenNames(dir.path()).empty();
        });
        if (!run.ran)
            GTEST_SKIP() << run.whyNotRun;
        EXPECT_TRUE(run.held);
        EXPECT_EQ(ReadFile(path), NumberedRecords(3));
        EXPECT_EQ(ModeOf(path), mode);
    }
}

// ---- links and owners ----

struct LinkCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name in the folder, its target
    std::string target;                                      // where the links lead, from the folder
    bool targetExists;
};

TEST(OddFile, AFileReachedThroughALinkIsReplacedWhereTheLinkLeads) {
    const std::vector<LinkCase> cases = {
        {"an absolute link", {{"data/students.bin", "@/keep/real.bin"}}, "keep/real.bin", true},
        {"a relative link", {{"data/students.bin", "../keep/real.bin"}}, "keep/real.bin", true},
        {"a link in the same folder", {{"data/students.bin", "real.bin"}}, "data/real.bin", true},
        {"a link to a link",
         {{"data/students.bin", "../keep/middle.bin"}, {"keep/middle.bin", "deep/real.bin"}},
         "keep/deep/real.bin",
         true},
        {"a link to a file not made yet",
         {{"data/students.bin", "../keep/real.bin"}},
         "keep/real.bin",
         false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        // mkdir makes one level at a time, so "keep" has to come before "keep/deep".
        for (const char* folder : {"data", "keep", "keep/deep"})
            ASSERT_EQ(mkdir((dir / folder).c_str(), 0700), 0);
        const std::string target = dir / c.target;
        if (c.targetExists) {
            WriteFile(target, NumberedRecords(2));
            // 0640 differs from the 0600 a newly made file gets, so the check of the mode below
            // can tell a mode carried over from a default one.
            ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        }
        for (const auto& [name, to] : c.links) {
            // A leading @ stands for the temporary folder, whose path is not known when the table
            // is written. Other targets are used as they are and resolve from the folder of the
            // link: "../keep/real.bin" in data leads to keep/real.bin.
            const std::string linkTarget = to[0] == '@' ? dir.path() + to.substr(1) : to;
            ASSERT_EQ(symlink(linkTarget.c_str(), (dir / name).c_str()), 0);
        }
        const std::string link = dir / "data/students.bin";
        const std::string linkText = std::filesystem::read_symlink(link).string();

        CStudents store(link.c_str());
        ASSERT_EQ(store.ReadRecords(), c.targetExists ? 2 : 0);
        const COutcome status = store.AddRecord("Ann", 20, "Math");
        ASSERT_TRUE(status.ok()) << status.Reason();

        const std::string table = (c.targetExists ? NumberedRecords(2) : "") + Record("Ann", 20, "Math");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), linkText);
        EXPECT_EQ(ReadFile(target), table);
        EXPECT_EQ(ModeOf(target), c.targetExists ? mode_t(0640) : mode_t(0600));
        // The link's own folder is looked at as well, so a temporary file made beside the link
        // instead of beside the target would show.
        for (const char* folder : {"data", "keep", "keep/deep"})
            EXPECT_EQ(LeftBehind(dir / folder), std::vector<std::string>()) << folder;

        // The next save swaps in the spare beside the target: the links stay.
        ASSERT_TRUE(store.AddRecord("Bob", 21, "Law").ok());
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), linkText);
        EXPECT_EQ(ReadFile(target), table + Record("Bob", 21, "Law"));
        EXPECT_EQ(ModeOf(target), c.targetExists ? mode_t(0640) : mode_t(0600));
        // The spare is named after the target, not the link: for the relative link it is
        // keep/.real.bin.spare.
        const std::string targetFolder = std::filesystem::path(target).parent_path().string();
        EXPECT_TRUE(
            Exists(targetFolder + "/." + std::filesystem::path(target).filename().string() + ".spare"));
    }
}

TEST(OddFile, ALinkLoopIsRefused) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    // The link names itself, so following it never ends. It must still be a link afterwards: a
    // save that renamed over it would have put a regular file there.
    ASSERT_EQ(symlink("students.bin", path.c_str()), 0);
    CStudents store(path.c_str());
    EXPECT_EQ(store.AddRecord("Ann", 20, "Math").systemCode(), ELOOP);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

// Only root may give a file to another user; a user keeps the group where
// the user belongs to it.
TEST(OddFile, ASaveKeepsTheOwnerAndGroupWhereTheProcessMayKeepThem) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may keep another user's ownership";
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(2));
    const std::optional<COrdinaryUser> nobody = FindOrdinaryUser();
    if (!nobody)
        GTEST_SKIP() << "this system has no ordinary user named nobody";
    ASSERT_EQ(chown(path.c_str(), nobody->uid, nobody->gid), 0);
    CStudents store(path.c_str());
    ASSERT_EQ(store.ReadRecords(), 2);
    // The save runs as root, so a new file would be root's unless the save hands it over; finding
    // the old owner on it shows that it did.
    ASSERT_TRUE(store.EditRecord(0, "Ann", 20, "Math").ok());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->uid);
    EXPECT_EQ(st.st_gid, nobody->gid);

    // A save by that user of a file another user owns leaves it the
    // user's own: nothing forbids it, and it is still saved.
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    // The user no longer owns the file, so write permission for others is what gets the change
    // past the access check.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    // Just the folder is listed this time, not the file, which has to stay root's for this case.
    // Record 0 became Ann in the edit above, so deleting it leaves record 1 alone.
    const COrdinaryUserRun run = AsOrdinaryUser({dir.path()}, [&] {
        CStudents theirs(path.c_str());
        struct stat after;
        return theirs.ReadRecords() == 2 && theirs.DeleteRecord(0).ok() && stat(path.c_str(), &after) == 0 &&
               after.st_uid == nobody->uid && ReadFile(path) == NumberedRecord(1);
    });
    if (!run.ran)
        GTEST_SKIP() << run.whyNotRun;
    EXPECT_TRUE(run.held);
}

}  // namespace
