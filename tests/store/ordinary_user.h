// Running a check as an ordinary user, for whom a file's permissions hold
// (POSIX only: it changes the user of a child process).
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The user "nobody", looked up by name: its number differs between systems.
struct COrdinaryUser {
    uid_t uid;
    gid_t gid;
};

inline std::optional<COrdinaryUser> FindOrdinaryUser() {
    const passwd* user = getpwnam("nobody");
    if (user == nullptr || user->pw_uid == 0)
        return std::nullopt;
    return COrdinaryUser{user->pw_uid, user->pw_gid};
}

// What came of a check run as the ordinary user: it held, or not, or it
// could not be run at all, and why (for GTEST_SKIP).
struct COrdinaryUserRun {
    bool ran = false;
    bool held = false;
    std::string whyNotRun;
};

// Runs `check` as an ordinary user: in a child process that gives `owned`
// to the user "nobody" and becomes it when this process is root, in this
// process otherwise. The child never returns into the test program: it ends
// with _exit whatever `check` does, so a throw cannot run the rest of the
// tests as that user. A check that user cannot run, for lack of the user or
// of a way to `owned` (a folder above it closed to others), did not run.
inline COrdinaryUserRun AsOrdinaryUser(const std::vector<std::string>& owned,
                                       const std::function<bool()>& check) {
    if (geteuid() != 0)
        return {true, check(), ""};
    const std::optional<COrdinaryUser> nobody = FindOrdinaryUser();
    if (!nobody)
        return {false, false, "this system has no ordinary user named nobody"};

    enum : int {
        kHeld,
        kFailed,
        kNoSwitch,
        kNoWay,
        kThrew
    };
    const pid_t child = fork();
    if (child == 0) {
        int code = kFailed;
        try {
            code = kNoSwitch;
            bool given = true;
            for (const std::string& path : owned)
                given = given && lchown(path.c_str(), nobody->uid, nobody->gid) == 0;
            if (given && setgroups(0, nullptr) == 0 && setgid(nobody->gid) == 0 && setuid(nobody->uid) == 0) {
                code = kNoWay;
                bool reachable = true;
                struct stat st;
                for (const std::string& path : owned)
                    reachable = reachable && lstat(path.c_str(), &st) == 0;
                if (reachable)
                    code = check() ? kHeld : kFailed;
            }
        } catch (...) {
            code = kThrew;
        }
        _exit(code);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return {false, false, "could not start a process as the ordinary user"};
    if (!WIFEXITED(status))
        return {true, false, ""};
    switch (WEXITSTATUS(status)) {
    case kHeld:
        return {true, true, ""};
    case kNoSwitch:
        return {false, false, "could not become the user nobody"};
    case kNoWay:
        return {false, false,
                "the user nobody cannot reach the test's folder (a folder above it is closed to others)"};
    default:
        return {true, false, ""};
    }
}
