#include "system/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "io/fits.h"
#include "system/os.h"

namespace {

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxLinks = 40;

bool CopyPath(char (&out)[CFileLock::kPathSize], const char* path) {
    int n = snprintf(out, sizeof out, "%s", path);
    return io::Fits(n, sizeof out);
}

// The folder that holds the last name of `path`, as a path of its own in
// `out`: "." for none, "/" or "C:\\" for a root.
bool FolderOf(const char* path, char (&out)[CFileLock::kPathSize]) {
    const size_t length = os::SplitPath(path).folderLength;
    const int n = length == 0 ? snprintf(out, sizeof out, ".")
                              : snprintf(out, sizeof out, "%.*s", static_cast<int>(length), path);
    return io::Fits(n, sizeof out);
}

// Replaces `path` by what its links lead to, in every part of it, link
// after link, and refuses a link that the protected_symlinks rule would not
// follow (see os::MayFollowLink), so that another user cannot send a save
// onto a file of this user's through a shared folder, whatever the system's
// own setting. A relative target is taken from the link's own folder, as
// the kernel takes it. Where a part is not there (or cannot be looked at),
// nothing after it can be a link that is followed.
CStatus FollowLinks(CFileSystem& fs, char (&path)[CFileLock::kPathSize]) {
    int hops = 0;
    size_t start = os::DriveLength(path);
    for (;;) {
        while (os::IsPathSeparator(path[start])) {
            ++start;
        }
        if (path[start] == '\0') {
            return CStatus::Ok();
        }
        size_t end = start;
        while (path[end] != '\0' && !os::IsPathSeparator(path[end])) {
            ++end;
        }
        const char after = path[end];
        path[end] = '\0';
        struct stat link;
        const int looked = fs.LinkStat(path, &link);
        if (looked != 0 || !os::IsLink(link)) {
            path[end] = after;
            if (looked != 0) {
                return CStatus::Ok();
            }
            start = end;
            continue;
        }
        char folder[CFileLock::kPathSize];
        struct stat holder;
        if (!FolderOf(path, folder) || fs.Stat(folder, &holder) != 0) {  // the path ends at this part now
            return CStatus::SystemError(errno);
        }
        if (!os::MayFollowLink(link, holder)) {
            return CStatus::LinkRefused();
        }
        if (++hops > kMaxLinks) {
            return CStatus::SystemError(os::kTooManyLinks);
        }
        char target[CFileLock::kPathSize];
        const ssize_t n = fs.ReadLink(path, target, sizeof target);
        path[end] = after;
        if (n < 0) {
            return CStatus::SystemError(errno);
        }
        if (static_cast<size_t>(n) >= sizeof target) {
            return CStatus::SystemError(os::kNameTooLong);
        }
        target[n] = '\0';
        const bool absolute = os::IsPathSeparator(target[0]) || os::DriveLength(target) != 0;
        const size_t keep = absolute ? 0 : start;
        char joined[CFileLock::kPathSize];
        const int m =
            snprintf(joined, sizeof joined, "%.*s%s%s", static_cast<int>(keep), path, target, path + end);
        if (!io::Fits(m, sizeof joined)) {
            return CStatus::SystemError(os::kNameTooLong);
        }
        memcpy(path, joined, static_cast<size_t>(m) + 1);
        start = absolute ? os::DriveLength(path) : start;
    }
}

// The longest pause between two tries for a lock: short enough that a copy
// waiting in turn loses little time, long enough to cost nothing.
constexpr std::chrono::milliseconds kLongestPause{20};

// Tries for the lock on `fd` until it is had or `wait` gives up, counting
// from `start`, and tells of the wait once it has lasted long enough.
CStatus WaitForLock(CFileSystem& fs, int fd, CLockMode mode, const CLockWait& wait,
                    std::chrono::steady_clock::time_point start, bool* noticed) {
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (fs.TryLock(fd, mode == CLockMode::kShared) == 0) {
            return CStatus::Ok();
        }
        if (errno != os::kWouldBlock) {
            return CStatus::SystemError(errno);
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= wait.giveUpAfter) {
            return CStatus::InUse();
        }
        if (!*noticed && waited >= wait.noticeAfter) {
            *noticed = true;
            if (wait.notice) {
                wait.notice(true, wait.context);
            }
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
}

// Makes `dir` and every missing folder above it, mode 0700.
int MakeDirs(CFileSystem& fs, const char* dir) {
    char partial[CFileLock::kPathSize];
    if (!CopyPath(partial, dir)) {
        errno = os::kNameTooLong;
        return -1;
    }
    const size_t len = strlen(partial);
    for (size_t i = 1; i <= len; ++i) {
        if ((!os::IsPathSeparator(partial[i]) && partial[i] != '\0') || os::IsPathSeparator(partial[i - 1])) {
            continue;
        }
        char keep = partial[i];
        partial[i] = '\0';
        if (fs.MakeDir(partial, 0700) != 0 && errno != os::kAlreadyExists) {
            return -1;
        }
        partial[i] = keep;
    }
    return 0;
}

}  // namespace

CFileLock::CFileLock(CFileSystem& fs, const char* path, CMissingFolder missingFolder, CLockMode mode,
                     const CLockWait& wait)
    : CFileLock(fs) {
    m_status = Take(path, missingFolder, mode, wait);
}

CFileLock::CFileLock(CFileSystem& fs)
    : m_fs(fs),
      m_status(CStatus::SystemError(EBADF)),
      m_path(),
      m_dir(),
      m_name(m_path),
      m_dirFd(-1),
      m_files{-1, -1, -1, -1} {}

const CStatus& CFileLock::Hold(const char* path, CMissingFolder missingFolder, CLockMode mode,
                               const CLockWait& wait) {
    if (m_dirFd < 0 && m_files[0] < 0) {
        m_status = Take(path, missingFolder, mode, wait);
    }
    return m_status;
}

CFileLock::~CFileLock() {
    LetGo();
}

void CFileLock::LetGo() {
    for (int& fd : m_files) {
        if (fd >= 0) {
            m_fs.CloseReadOnly(fd);
            fd = -1;
        }
    }
    if (m_dirFd >= 0) {
        m_fs.CloseReadOnly(m_dirFd);
        m_dirFd = -1;
    }
}

bool CFileLock::PathBeside(const char* name, char* out, size_t size) const {
    const int n = snprintf(out, size, "%.*s%s", static_cast<int>(m_name - m_path), m_path, name);
    return io::Fits(n, size);
}

int CFileLock::Look(struct stat* st) const {
    if (os::kLocksBesideFile) {  // the file is never held open there
        return m_fs.Stat(m_path, st);
    }
    // One look at the name, then at the held files, the newest first, until
    // one is the file named: its descriptor's stat is the answer.
    struct stat named;
    if (m_fs.LinkStat(m_path, &named) == 0) {
        for (int i = kHeldFiles - 1; i >= 0; --i) {
            if (m_files[i] < 0) {
                continue;
            }
            if (m_fs.Fstat(m_files[i], st) != 0) {
                return -1;
            }
            if (st->st_dev == named.st_dev && st->st_ino == named.st_ino) {
                return 0;
            }
        }
    }
    errno = os::kNoSuchFile;
    return -1;
}

CStatus CFileLock::LockNewcomer(const char* path) {
    if (os::kLocksBesideFile) {  // the lock beside the file covers every name
        return CStatus::Ok();
    }
    int* slot = std::find(std::begin(m_files), std::end(m_files), -1);
    if (slot == std::end(m_files)) {
        return CStatus::InUse();
    }
    const int fd = m_fs.OpenToLock(path);
    if (fd < 0) {
        return CStatus::SystemError(errno);
    }
    if (m_fs.TryLock(fd, false) != 0) {
        const int err = errno;
        m_fs.CloseReadOnly(fd);
        return err == os::kWouldBlock ? CStatus::InUse() : CStatus::SystemError(err);
    }
    *slot = fd;
    return CStatus::Ok();
}

// A link that appears where one was followed, between the look and the
// open, is looked at afresh a few times before the lock gives up.
CStatus CFileLock::Take(const char* path, CMissingFolder missingFolder, CLockMode mode,
                        const CLockWait& wait) {
    const auto start = std::chrono::steady_clock::now();
    bool noticed = false;
    CStatus status = CStatus::Ok();
    for (int attempt = 0;; ++attempt) {
        bool again = false;
        status = TakeOnce(path, missingFolder, mode, wait, start, &noticed, &again);
        if (status.ok() || !again || attempt == 3) {
            break;
        }
        LetGo();
    }
    if (noticed && wait.notice) {
        wait.notice(false, wait.context);
    }
    if (!status.ok()) {
        LetGo();
    }
    return status;
}

CStatus CFileLock::TakeOnce(const char* path, CMissingFolder missingFolder, CLockMode mode,
                            const CLockWait& wait, std::chrono::steady_clock::time_point start, bool* noticed,
                            bool* again) {
    if (path[0] == '\0' || !CopyPath(m_path, path)) {  // an empty name is one that did not fit
        return CStatus::SystemError(os::kNameTooLong);
    }
    if (CStatus followed = FollowLinks(m_fs, m_path); !followed.ok()) {
        return followed;
    }

    m_name = m_path + os::SplitPath(m_path).nameStart;
    if (m_name[0] == '\0') {
        return CStatus::SystemError(os::kIsFolder);
    }
    if (!FolderOf(m_path, m_dir)) {  // cannot fail: the folder is part of the path, which fitted
        return CStatus::SystemError(os::kNameTooLong);
    }

    m_dirFd = m_fs.OpenDir(m_dir);
    if (m_dirFd < 0 && errno == os::kNoSuchFile && missingFolder == CMissingFolder::kMake) {
        if (MakeDirs(m_fs, m_dir) != 0) {
            return CStatus::SystemError(errno);
        }
        m_dirFd = m_fs.OpenDir(m_dir);
    }
    // A reader needs the folder only to stand in for a file not there.
    if (m_dirFd < 0 && mode == CLockMode::kExclusive) {
        return CStatus::SystemError(errno);
    }
    bool noFolder = m_dirFd < 0 && errno == os::kNoSuchFile;

    if (os::kLocksBesideFile) {
        return TakeBeside(mode, wait, start, noticed);
    }
    for (;;) {
        if (std::chrono::steady_clock::now() - start >= wait.giveUpAfter) {
            return CStatus::InUse();
        }
        const int fd = m_fs.OpenToLock(m_path);
        if (fd < 0 && errno == os::kTooManyLinks) {  // a link put there since the look
            *again = true;
            return CStatus::SystemError(errno);
        }
        if (fd < 0 && errno != os::kNoSuchFile) {
            return CStatus::SystemError(errno);
        }
        const int locked = fd >= 0 ? fd : m_dirFd;
        if (locked < 0) {  // no file, and no folder to stand in for it
            return noFolder ? CStatus::NoFolder() : CStatus::SystemError(os::kNoSuchFile);
        }
        if (CStatus waited = WaitForLock(m_fs, locked, mode, wait, start, noticed); !waited.ok()) {
            if (fd >= 0) {
                m_fs.CloseReadOnly(fd);
            }
            return waited;
        }
        if (fd >= 0) {
            const int same = m_fs.IsSameFile(fd, m_path);
            if (same == 1) {
                m_files[0] = fd;
                return CStatus::Ok();
            }
            const int err = errno;
            m_fs.CloseReadOnly(fd);
            if (same < 0 && err != os::kNoSuchFile) {
                return CStatus::SystemError(err);
            }
            continue;  // replaced or removed while this copy waited: lock what has the name now
        }
        struct stat st;
        if (m_fs.LinkStat(m_path, &st) != 0) {
            return errno == os::kNoSuchFile ? CStatus::Ok() : CStatus::SystemError(errno);
        }
        // A file came while this copy waited for the folder: its own lock is
        // the one to take, and the folder's goes.
        m_fs.CloseReadOnly(m_dirFd);
        m_dirFd = m_fs.OpenDir(m_dir);
        if (m_dirFd < 0 && mode == CLockMode::kExclusive) {
            return CStatus::SystemError(errno);
        }
        noFolder = m_dirFd < 0 && errno == os::kNoSuchFile;
    }
}

// Where a file held open cannot be replaced, the lock is on ".NAME.lock"
// beside the file, made by the first copy that needs it and never replaced
// nor removed, so it lives with the file, on a share too. A reader that
// cannot have it (a folder it may not write, none at all) reads without it.
CStatus CFileLock::TakeBeside(CLockMode mode, const CLockWait& wait,
                              std::chrono::steady_clock::time_point start, bool* noticed) {
    char name[kPathSize];
    char beside[kPathSize];
    const int n = snprintf(name, sizeof name, ".%s.lock", m_name);
    if (!io::Fits(n, sizeof name) || !PathBeside(name, beside, sizeof beside)) {
        return CStatus::SystemError(os::kNameTooLong);
    }
    const int fd = m_fs.OpenLockFile(beside);
    if (fd < 0) {
        return mode == CLockMode::kShared ? CStatus::Ok() : CStatus::SystemError(errno);
    }
    if (CStatus waited = WaitForLock(m_fs, fd, mode, wait, start, noticed); !waited.ok()) {
        m_fs.CloseReadOnly(fd);
        return waited;
    }
    m_files[0] = fd;
    return CStatus::Ok();
}
