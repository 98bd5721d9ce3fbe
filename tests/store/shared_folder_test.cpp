// A shared folder cannot be turned against the user: a symbolic link on the
// way to the student file is followed only where the kernel's
// protected_symlinks rule would follow it, whatever the system's setting;
// only those who may read the file can hold its lock, and a copy that holds
// it (stopped, say) holds the others up only for the bounded wait.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "store/store.h"
#include "store_test_support.h"
#include "system/file_calls.h"
#include "transfer/outcome_text.h"
#include "wait_seen.h"

namespace {

// Owners for a test's files that are none of this process's: only root
// may give files away, or become another user.
constexpr uid_t kFolderOwner = 61001;
constexpr uid_t kOtherUser = 61002;

const std::string kOld = NumberedRecords(2);

// The three places a link is judged by: the user's own folder, which holds
// the file the links lead to, a shared folder (sticky and writable by all,
// owned by another user, like /tmp or a class folder), and a folder that is
// only writable by all.
struct CFolders {
    CTempDir dir;
    std::string own = dir / "own";
    std::string shared = dir / "shared";
    std::string open = dir / "open";
    std::string target = own + "/research.dat";

    CFolders() {
        chmod(dir.path().c_str(), 0755);
        mkdir(own.c_str(), 0700);
        mkdir(shared.c_str(), 0700);
        mkdir(open.c_str(), 0700);
        chmod(shared.c_str(), 01777);
        chmod(open.c_str(), 0777);
        WriteFile(target, kOld);
    }
};

// A link at `at` to `to`, owned by `owner`; false when it cannot be made.
bool MakeLink(const std::string& to, const std::string& at, uid_t owner) {
    return symlink(to.c_str(), at.c_str()) == 0 && lchown(at.c_str(), owner, static_cast<gid_t>(-1)) == 0;
}

// Everything the program does with the file at `path`, each refused with
// LinkRefused (`refused`) or going ahead on the file the links lead to.
void ExpectEveryUse(const std::string& path, bool refused) {
    CStudents store("c:\\students.bin");
    ASSERT_TRUE(store.UseFileAsGiven(path.c_str()));
    EXPECT_EQ(store.ReadRecords(), refused ? 0 : 2);
    EXPECT_EQ(store.LastReadStatus().Is(COutcome::CKind::kLinkRefused), refused);

    CStudentFileReader reader;
    EXPECT_EQ(reader.Open(path.c_str()), !refused);
    if (refused) {
        EXPECT_STREQ(DescribeUnread(reader),
                     "not following a link that another user owns in a shared folder");
    }

    const COutcome added = store.AddRecord("Ann", 20, "Math");
    EXPECT_EQ(added.Is(COutcome::CKind::kLinkRefused), refused) << added.Reason();
    EXPECT_EQ(added.ok(), !refused) << added.Reason();
    if (refused) {
        // The screens say it as they say every refused load or save.
        EXPECT_STREQ(added.Reason(), strerror(EACCES));
        EXPECT_EQ(added.systemCode(), EACCES);
    }
}

TEST(SharedFolder, ALinkIsFollowedOnlyWhereTheProtectedSymlinksRuleAllows) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving links and folders to other users needs root";
    }
    const uid_t me = geteuid();  // root, here
    struct Case {
        const char* what;
        // Makes the links in `f`; returns the path the user gives.
        std::string (*make)(const CFolders& f, uid_t user);
        bool refused;
    };
    const Case cases[] = {
        {"another user's link in a shared folder",
         [](const CFolders& f, uid_t) {
             return MakeLink(f.target, f.shared + "/students.bin", kOtherUser) ? f.shared + "/students.bin"
                                                                               : "";
         },
         true},
        {"the user's own link in a shared folder",
         [](const CFolders& f, uid_t user) {
             return MakeLink(f.target, f.shared + "/students.bin", user) ? f.shared + "/students.bin" : "";
         },
         false},
        {"the shared folder's owner's link",
         [](const CFolders& f, uid_t) {
             return MakeLink(f.target, f.shared + "/students.bin", kFolderOwner) ? f.shared + "/students.bin"
                                                                                 : "";
         },
         false},
        {"another user's link in a folder writable by all but not sticky",
         [](const CFolders& f, uid_t) {
             return MakeLink(f.target, f.open + "/students.bin", kOtherUser) ? f.open + "/students.bin" : "";
         },
         false},
        {"another user's link to a folder, in the folder part of the path",
         [](const CFolders& f, uid_t) {
             return MakeLink(f.own, f.shared + "/class", kOtherUser) ? f.shared + "/class/research.dat" : "";
         },
         true},
        {"the user's own link that leads on to another user's in a shared folder",
         [](const CFolders& f, uid_t user) {
             const bool made = MakeLink(f.target, f.shared + "/theirs", kOtherUser) &&
                               MakeLink(f.shared + "/theirs", f.own + "/students.bin", user);
             return made ? f.own + "/students.bin" : "";
         },
         true},
        {"a relative link of the user's own in a shared folder",
         [](const CFolders& f, uid_t user) {
             return MakeLink("../own/research.dat", f.shared + "/students.bin", user)
                        ? f.shared + "/students.bin"
                        : "";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFolders f;
        ASSERT_EQ(chown(f.shared.c_str(), kFolderOwner, static_cast<gid_t>(-1)), 0);
        const std::string path = c.make(f, me);
        ASSERT_NE(path, "") << "cannot make the links";
        ExpectEveryUse(path, c.refused);
        // Nothing written anywhere when refused; the user's file changed
        // where the link is the user's to follow.
        EXPECT_EQ(ReadFile(f.target), c.refused ? kOld : kOld + Record("Ann", 20, "Math"));
        for (const std::string& folder : {f.own, f.shared, f.open}) {
            EXPECT_EQ(LeftBehind(folder), std::vector<std::string>()) << folder;
        }
    }
}

// Another user, who may open the folder but not read the file, locks all
// it can: the folder, and nothing else. The user's changes and loads go
// ahead without waiting at all.
TEST(SharedFolder, AnotherUserWhoMayNotReadTheFileCannotHoldAChangeUp) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "becoming another user needs root";
    }
    CTempDir dir;
    chmod(dir.path().c_str(), 01777);
    const std::string path = dir / "students.bin";
    WriteFile(path, kOld);
    chmod(path.c_str(), 0600);

    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(done[1]);
        char answer = 'n';
        if (setgroups(0, nullptr) == 0 && setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0) {
            const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            const bool lockedFolder = folder >= 0 && flock(folder, LOCK_EX) == 0;
            const bool fileClosed = open(path.c_str(), O_RDONLY) < 0 && errno == EACCES;
            answer = lockedFolder && fileClosed ? 'y' : 'n';
        }
        (void)!write(ready[1], &answer, 1);
        char end;
        (void)!read(done[0], &end, 1);  // holds on until the test is done
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    char answer = 'n';
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    if (answer != 'y') {
        close(done[1]);
        waitpid(child, nullptr, 0);
        GTEST_SKIP() << "the other user could not lock the folder, or could read the file";
    }

    CWaitSeen seen;
    CStudents store(path.c_str());
    store.SetLockWait(seen.ShortWait());
    EXPECT_EQ(store.ReadRecords(), 2);
    const COutcome added = store.AddRecord("Ann", 20, "Math");
    EXPECT_TRUE(added.ok()) << added.Reason();
    EXPECT_EQ(seen.shown, 0) << "a change waited for the folder's lock";
    EXPECT_EQ(ReadFile(path), kOld + Record("Ann", 20, "Math"));

    close(done[1]);
    waitpid(child, nullptr, 0);
}

// A copy stopped while it holds the lock, in the middle of its save: the
// other gives up after its bounded wait, says so while it waits, keeps its
// table, and loses nothing; once the stopped copy goes on, its save is
// there once and the next change keeps both.
TEST(SharedFolder, ACopyStoppedWhileItHoldsTheLockHoldsTheOtherUpOnlyForTheWait) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, kOld);

    // Stops itself right before the rename that gives its new file the name.
    class CStopsAtRename : public CFileCalls {
    public:
        CStatus Rename(const CFolder& in, const char* from, const char* to) override {
            raise(SIGSTOP);
            return CFileCalls::Rename(in, from, to);
        }
    };
    CWaitSeen seen;
    CStudents store(path.c_str());
    ASSERT_EQ(store.ReadRecords(), 2);
    store.SetLockWait(seen.ShortWait());

    const pid_t child = fork();
    if (child == 0) {
        CStopsAtRename fs;
        CStudents theirs(path.c_str(), fs);
        _exit(theirs.AddRecord("Bob", 21, "Art").ok() ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    // However the test ends, the stopped copy does not stay behind.
    struct CEnds {
        pid_t pid;
        ~CEnds() {
            if (pid < 0)
                return;
            kill(pid, SIGKILL);
            kill(pid, SIGCONT);
            waitpid(pid, nullptr, 0);
        }
    };
    CEnds ends{child};
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));

    // Every change, and a load, waits its bounded while, says so, gives up,
    // and leaves the table and the file as they were.
    std::vector<NamedChange> attempts = StoreChanges();
    attempts.push_back({"load", [](CStudents& s) {
                            EXPECT_EQ(s.ReadRecords(), 0);
                            return s.LastReadStatus();
                        }});
    for (const NamedChange& a : attempts) {
        SCOPED_TRACE(a.what);
        seen.shown = 0;
        seen.cleared = 0;
        const CTableSnapshot table(store);
        const COutcome gaveUp = a.change(store);
        EXPECT_TRUE(gaveUp.Is(COutcome::CKind::kInUse)) << gaveUp.Reason();
        EXPECT_STREQ(gaveUp.Reason(), "the student file is in use by another program");
        EXPECT_EQ(seen.shown, 1);
        EXPECT_EQ(seen.cleared, 1);
        EXPECT_TRUE(table == CTableSnapshot(store)) << "the table changed";
        EXPECT_EQ(ReadFile(path), kOld);
    }

    ASSERT_EQ(kill(child, SIGCONT), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stopped copy's save failed";
    ends.pid = -1;
    const COutcome added = store.AddRecord("Ann", 20, "Math");
    ASSERT_TRUE(added.ok()) << added.Reason();
    EXPECT_EQ(ReadFile(path), kOld + Record("Bob", 21, "Art") + Record("Ann", 20, "Math"));
    EXPECT_EQ(LeftBehind(dir.path()), std::vector<std::string>());
}

}  // namespace
