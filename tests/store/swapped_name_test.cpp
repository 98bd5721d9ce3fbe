// Names that move while the program runs: a link swapped in for the student
// file after the lock checked it, or its folder swapped after the lock opened
// it. Every read and write goes through what the lock opened and checked,
// so neither reaches another file. And a save by another member of the
// file's group keeps the file the group's.
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "store/store.h"
#include "store_test_support.h"
#include "system/file_calls.h"
#include "transfer/outcome_text.h"

namespace {

const std::string kOld = NumberedRecords(2);
const std::string kPrivate = Record("Secret", 99, "Private");

// Runs `swap` once, right after the lock has opened the student file and
// checked that its name leads there: the moment between the check and the
// use, which a real attacker must win a race for.
class CSwapsAfterTheCheck : public CFileCalls {
public:
    explicit CSwapsAfterTheCheck(std::function<void()> swap) : m_swap(std::move(swap)) {}
    CStatus IsSameFile(int fd, const CFolder& in, const char* name, bool* same) override {
        const CStatus compared = CFileCalls::IsSameFile(fd, in, name, same);
        if (m_swap) {
            m_swap();
            m_swap = nullptr;
        }
        return compared;
    }

private:
    std::function<void()> m_swap;
};

// A link to a private file, swapped in for the student file.
void SwapInLink(const std::string& path, const std::string& target) {
    const std::string link = path + ".link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(rename(link.c_str(), path.c_str()), 0);
}

TEST(SwappedName, ALinkPutInAfterTheChecksIsNeitherReadNorWrittenThrough) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    const std::string secret = dir / "private.bin";
    WriteFile(secret, kPrivate);

    // A load.
    WriteFile(path, kOld);
    CSwapsAfterTheCheck load([&] { SwapInLink(path, secret); });
    CStudents loading(path.c_str(), load);
    EXPECT_EQ(loading.ReadRecords(), 2);
    EXPECT_EQ(TableBytes(loading), kOld);

    // An export's read.
    WriteFile(path + ".new", kOld);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    CSwapsAfterTheCheck exportCalls([&] { SwapInLink(path, secret); });
    CStudentFileReader reader(exportCalls);
    ASSERT_TRUE(reader.Open(path.c_str())) << DescribeUnread(reader);
    CStudent record;
    ASSERT_TRUE(reader.Next(&record));
    EXPECT_STREQ(record.name, "Student 0");

    // A change: it starts from the file checked, and the private file stays.
    WriteFile(path + ".new", kOld);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    CSwapsAfterTheCheck change([&] { SwapInLink(path, secret); });
    CStudents changing(path.c_str(), change);
    const COutcome added = changing.AddRecord("Ann", 20, "Math");
    EXPECT_TRUE(added.ok()) << added.Reason();
    EXPECT_EQ(ReadFile(path), kOld + Record("Ann", 20, "Math"));
    EXPECT_EQ(ReadFile(secret), kPrivate);
}

// Moves the folder away and puts another in its place, once, at `moment`:
// right after the lock opened it; or right after the folder's lock came to
// stand in for a file not there yet, with a file coming into the old folder
// and another into the new.
class CSwapsTheFolder : public CFileCalls {
public:
    enum class CMoment {
        kOpened,
        kStoodIn
    };
    CSwapsTheFolder(std::string dir, std::string movedTo, CMoment moment = CMoment::kOpened)
        : m_dir(std::move(dir)), m_movedTo(std::move(movedTo)), m_moment(moment) {}
    CStatus OpenDir(const char* path, int* fd) override {
        const CStatus opened = CFileCalls::OpenDir(path, fd);
        if (opened.ok() && m_moment == CMoment::kOpened && !m_done && m_dir == path) {
            Swap();
        }
        return opened;
    }
    CStatus TryLock(int fd, bool shared) override {
        const CStatus locked = CFileCalls::TryLock(fd, shared);
        struct stat looked {};
        if (locked.ok() && m_moment == CMoment::kStoodIn && !m_done && fstat(fd, &looked) == 0 &&
            S_ISDIR(looked.st_mode)) {
            WriteFile(m_dir + "/students.bin", kOld);  // the file that came
            Swap();
            WriteFile(m_dir + "/students.bin", kPrivate);
        }
        return locked;
    }
    bool swapped() const {
        return m_swapped;
    }

private:
    void Swap() {
        m_done = true;
        m_swapped = rename(m_dir.c_str(), m_movedTo.c_str()) == 0 && mkdir(m_dir.c_str(), 0700) == 0;
    }

    std::string m_dir;
    std::string m_movedTo;
    CMoment m_moment;
    bool m_done = false;
    bool m_swapped = false;
};

TEST(SwappedName, AFolderSwappedAfterTheLockOpenedItIsNotWrittenTo) {
    CTempDir dir;
    const std::string folder = dir / "class";
    const std::string moved = dir / "moved";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteFile(folder + "/students.bin", kOld);

    CSwapsTheFolder calls(folder, moved);
    CStudents store((folder + "/students.bin").c_str(), calls);
    const COutcome added = store.AddRecord("Ann", 20, "Math");
    ASSERT_TRUE(calls.swapped());
    EXPECT_TRUE(added.ok()) << added.Reason();
    EXPECT_EQ(ReadFile(moved + "/students.bin"), kOld + Record("Ann", 20, "Math"));
    EXPECT_EQ(HiddenNames(folder), std::vector<std::string>{});
    EXPECT_FALSE(Exists(folder + "/students.bin"));
}

// Where there is no file yet, the folder's lock stands in for it; should a
// file come meanwhile, the lock lets the folder go and opens it again by
// its name to lock the file. A folder swapped in at that moment, a file in
// it, is not the folder checked: the change fails and writes to neither.
TEST(SwappedName, AFolderSwappedWhileItsLockStoodInForTheFileIsNotWrittenTo) {
    CTempDir dir;
    const std::string folder = dir / "class";
    const std::string moved = dir / "moved";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

    CSwapsTheFolder calls(folder, moved, CSwapsTheFolder::CMoment::kStoodIn);
    CStudents store((folder + "/students.bin").c_str(), calls);
    const COutcome added = store.AddRecord("Ann", 20, "Math");
    ASSERT_TRUE(calls.swapped());
    EXPECT_TRUE(added.Is(COutcome::CKind::kChangedWhileOpened)) << added.Reason();
    EXPECT_EQ(ReadFile(moved + "/students.bin"), kOld);
    EXPECT_EQ(ReadFile(folder + "/students.bin"), kPrivate);
    EXPECT_EQ(HiddenNames(folder), std::vector<std::string>{});
}

// The same attack raced for real, as another user would run it: the name
// swapped in a tight loop between the user's file and that user's link to
// a private file, in a shared folder. No load ever reads the private file.
// A check on the seam's test above; bounded to two seconds of tries.
TEST(SwappedName, ALinkRacedInNeverLetsALoadReadThroughIt) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file and a link to another user needs root";
    }
    constexpr uid_t kOtherUser = 61003;
    CTempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    const std::string path = dir / "students.bin";
    const std::string other = dir / "swap";
    const std::string secret = dir / "private.bin";
    WriteFile(secret, kPrivate);
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    WriteFile(path, kOld);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(symlink(secret.c_str(), other.c_str()), 0);
    ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(lchown(other.c_str(), kOtherUser, kOtherUser), 0);

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) {
            (void)renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
        }
    });
    CStudents store(path.c_str());
    int loads = 0;
    int secrets = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        if (store.ReadRecords() > 0) {
            ++loads;
            secrets += TableBytes(store) == kPrivate ? 1 : 0;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(secrets, 0) << "of " << loads << " loads";
}

// A folder of a group, and a file of that group's, mode 0660: a save by
// another member of the group cannot give the file its owner back, but
// gives it its group and its mode, so the owner may still change it.
TEST(GroupSave, ByAnotherMemberKeepsTheFileTheGroups) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "making two users of one group needs root";
    }
    constexpr uid_t kAlice = 61004;
    constexpr uid_t kBob = 61005;
    constexpr gid_t kClass = 61006;
    CTempDir dir;
    const std::string folder = dir / "class";
    ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
    ASSERT_EQ(chown(folder.c_str(), 0, kClass), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = folder + "/students.bin";
    WriteFile(path, kOld);
    ASSERT_EQ(chown(path.c_str(), kAlice, kClass), 0);
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);

    const pid_t child = fork();
    if (child == 0) {
        const gid_t groups[] = {kClass};
        int code = 2;
        if (setgroups(1, groups) == 0 && setgid(kBob) == 0 && setuid(kBob) == 0) {
            CStudents store(path.c_str());
            code = store.AddRecord("Ann", 20, "Math").ok() ? 0 : 1;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "the other user could not be made";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the group member's add failed";
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kBob);
    EXPECT_EQ(st.st_gid, kClass);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(ReadFile(path), kOld + Record("Ann", 20, "Math"));
}

}  // namespace
