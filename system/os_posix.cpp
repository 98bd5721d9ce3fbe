#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/fits.h"
#include "signals/pass_on.h"
#include "system/os.h"

namespace os {

const int kNoSuchFile = ENOENT;
const int kNoSuchFolder = ENOENT;  // POSIX has no code of its own for it
const int kAlreadyExists = EEXIST;
const int kNotALink = EINVAL;
const int kTooManyLinks = ELOOP;
const int kInterrupted = EINTR;
const int kNameTooLong = ENAMETOOLONG;
const int kIsFolder = EISDIR;
const int kIoError = EIO;
const int kInvalidArgument = EINVAL;
const int kNotPermitted = EPERM;
const int kNotSupported = ENOSYS;
const int kWouldBlock = EWOULDBLOCK;
const int kNoAccess = EACCES;

const bool kCanExchangeNames = true;
const bool kLocksBesideFile = false;

const char* ErrorText(int code) {
    return strerror(code);
}

bool IsPathSeparator(char c) {
    return c == '/';
}

size_t DriveLength(const char*) {
    return 0;
}

namespace {

// Big enough for the entries of the user and group databases that the
// program meets; one that does not fit counts as not found, and a group
// not found is no private group.
constexpr size_t kEntrySize = 4096;

// The user's private group: the primary group of the user, with no member
// other than the user.
bool IsPrivateGroup(CGroupId group, const struct passwd& user) {
    if (group != user.pw_gid) {
        return false;
    }
    struct group entry {};
    struct group* found = nullptr;
    char buffer[kEntrySize];
    if (getgrgid_r(group, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        return false;
    }
    for (char** member = entry.gr_mem; *member != nullptr; ++member) {
        if (strcmp(*member, user.pw_name) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsOwnAlone(CUserId owner, CGroupId group, unsigned access) {
    constexpr unsigned kGroupMayWrite = 0020;
    constexpr unsigned kOthersMayWrite = 0002;
    if (owner != UserId() || (access & kOthersMayWrite) != 0) {
        return false;
    }
    if ((access & kGroupMayWrite) == 0) {
        return true;
    }
    struct passwd self {};
    struct passwd* me = nullptr;
    char buffer[kEntrySize];
    return getpwuid_r(UserId(), &self, buffer, sizeof buffer, &me) == 0 && me != nullptr &&
           IsPrivateGroup(group, self);
}

void OwnerName(CUserId owner, char* name, size_t size) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[kEntrySize];
    if (getpwuid_r(owner, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        (void)snprintf(name, size, "%s", entry.pw_name);
    } else {
        (void)snprintf(name, size, "%u", static_cast<unsigned>(owner));
    }
}

size_t LongestName(int dirFd) {
    constexpr size_t kUsual = 255;
    const long longest = dirFd >= 0 ? fpathconf(dirFd, _PC_NAME_MAX) : -1;
    return longest > 0 ? static_cast<size_t>(longest) : kUsual;
}

void FailWritesPastTheSizeLimit() {
    (void)signal(SIGXFSZ, SIG_IGN);
}

CUserId UserId() {
    return geteuid();
}

/*** removal when a signal ends the program ***/

// The handler can reach only globals.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM};
constexpr size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

char g_toRemove[kMaxPath + 16];  // the spare's name is longer than the file's
volatile sig_atomic_t g_armed = 0;
struct sigaction g_before[kEndingSignalCount];
bool g_handlersSet = false;

void RemoveAndEnd(int sig) {
    const int savedErrno = errno;
    if (g_armed) {
        (void)unlink(g_toRemove);  // best effort: a leftover goes with the next session
        g_armed = 0;
    }
    for (size_t i = 0; i < kEndingSignalCount; ++i) {
        if (kEndingSignals[i] == sig) {
            signals::PassOn(sig, g_before[i]);
        }
    }
    errno = savedErrno;
}

}  // namespace

void WatchEndingSignals() {
    if (g_handlersSet) {
        return;
    }
    g_handlersSet = true;
    struct sigaction ours {};
    ours.sa_handler = RemoveAndEnd;
    ours.sa_flags = SA_NODEFER | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (size_t i = 0; i < kEndingSignalCount; ++i) {
        (void)signals::InstallUnlessIgnored(kEndingSignals[i], ours, &g_before[i]);
    }
}

void RemoveAtEndingSignal(const char* path) {
    g_armed = 0;
    const int n = snprintf(g_toRemove, sizeof g_toRemove, "%s", path);
    if (!io::Fits(n, sizeof g_toRemove)) {
        return;  // a cut path could name some other file
    }
    g_armed = 1;
}

void KeepAtEndingSignal(const char* path) {
    if (g_armed && strcmp(g_toRemove, path) == 0) {
        g_armed = 0;
    }
}

}  // namespace os
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
