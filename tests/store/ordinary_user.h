// Running a check as an ordinary user, for whom a file's permissions hold
// (POSIX only: it changes the user of a child process).
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

// Runs `check` as an ordinary user, for whom a file's permissions hold: in a
// child process that gives `owned` to the user "nobody" and becomes it when
// this process is root, in this process otherwise. True when `check` held.
inline bool AsOrdinaryUser(const std::vector<std::string>& owned, const std::function<bool()>& check) {
    if (geteuid() != 0)
        return check();
    constexpr uid_t kNobody = 65534;
    pid_t child = fork();
    if (child == 0) {
        for (const std::string& path : owned) {
            if (lchown(path.c_str(), kNobody, kNobody) != 0)
                _exit(2);
        }
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
