/*
 * Wraps POSIX file calls for CFileCalls, so that callers see a CStatus and never read errno
 * themselves. Most methods pass one system call's result straight to a helper, which reads errno
 * before another call can change it. Looks by descriptor, by name and by link all end in the same
 * CFileInfo, so they can be compared with each other. Nothing is kept between calls: descriptors
 * belong to the caller, who closes them through Close or CloseReadOnly.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "system/file_calls.h"

namespace {

// The outcome of a call that returns -1 with errno set when it fails.
CStatus Checked(int rc) {
    return rc == 0 ? CStatus::Ok() : CStatus::SystemError(errno);
}

// Stores the result even on failure, so *fd is then -1; CFileLock relies on this to tell that it
// holds no folder.
CStatus Opened(int rc, int* fd) {
    *fd = rc;
    return rc >= 0 ? CStatus::Ok() : CStatus::SystemError(errno);
}

CFileInfo InfoOf(const struct stat& st) {
    CFileInfo info;
    info.kind = S_ISREG(st.st_mode)   ? CFileInfo::CKind::kRegular
                : S_ISDIR(st.st_mode) ? CFileInfo::CKind::kFolder
                : S_ISLNK(st.st_mode) ? CFileInfo::CKind::kLink
                                      : CFileInfo::CKind::kOther;
    info.size = static_cast<uint64_t>(st.st_size);
    info.links = static_cast<uint64_t>(st.st_nlink);
    // Drops the file type and keeps the permission, set-ID and sticky bits: a folder's 041777
    // becomes 01777, whose sticky bit MayFollowLink tests.
    info.access = static_cast<unsigned>(st.st_mode & 07777);
    info.owner = st.st_uid;
    info.group = st.st_gid;
    info.identified = true;
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
    info.changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
    info.changedNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return info;
}

// `st` must stay a reference: callers fill it in the same argument list, and a copy could be taken
// before the look has run. On failure *info is left as it was.
CStatus Looked(int rc, const struct stat& st, CFileInfo* info) {
    if (rc != 0) {
        return CStatus::SystemError(errno);
    }
    *info = InfoOf(st);
    return CStatus::Ok();
}

// A count below the size asked for is still a success, and for a read of a file 0 means its end.
CStatus Counted(ssize_t n, size_t* count) {
    if (n < 0) {
        *count = 0;
        return CStatus::SystemError(errno);
    }
    *count = static_cast<size_t>(n);
    return CStatus::Ok();
}

}  // namespace

/*** reading ***/

CStatus CFileCalls::OpenRead(const char* path, int* fd) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    return Opened(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), fd);
}

CStatus CFileCalls::Fstat(int fd, CFileInfo* info) {
    struct stat st;
    return Looked(fstat(fd, &st), st, info);
}

CStatus CFileCalls::Read(int fd, void* data, size_t size, size_t* got) {
    return Counted(read(fd, data, size), got);
}

void CFileCalls::CloseReadOnly(int fd) {
    (void)close(fd);  // only read from: nothing can be lost
}

CStatus CFileCalls::ReadLink(const char* path, char* target, size_t size, size_t* length) {
    // readlink adds no terminator and cuts a long target silently, so a length equal to `size` may
    // mean a cut one; FollowLinks refuses that and terminates the rest itself.
    return Counted(readlink(path, target, size), length);
}

CStatus CFileCalls::Seek(int fd, uint64_t offset) {
    const auto to = static_cast<off_t>(offset);
    return lseek(fd, to, SEEK_SET) == to ? CStatus::Ok() : CStatus::SystemError(errno);
}

CStatus CFileCalls::MayWrite(const char* path) {
    // access judges by the real user and group, not the effective ones.
    return Checked(access(path, W_OK));
}

/*** the folder and its lock ***/

CStatus CFileCalls::OpenDir(const char* path, int* fd) {
    return Opened(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC), fd);
}

CStatus CFileCalls::TryLock(int fd, bool shared) {
    // LOCK_NB makes a held lock fail at once, which leaves the pauses and the giving up to
    // WaitForLock. flock takes an exclusive lock on a read-only descriptor too, so a folder can be
    // locked.
    return Checked(flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB));
}

CStatus CFileCalls::OpenToLock(const char* path, int* fd) {
    // With O_NOFOLLOW a link as the last name fails with ELOOP, so a link put there after
    // FollowLinks looked is not locked through.
    return Opened(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), fd);
}

CStatus CFileCalls::OpenLockFile(const char* path, int* fd) {
    return Opened(open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600), fd);
}

// Tells whether a locked file still has its name: if another copy renamed a new file over it
// during the wait, the inodes differ and TakeOnce starts again. lstat makes a link at the name
// count as different.
CStatus CFileCalls::IsSameFile(int fd, const char* path, bool* same) {
    struct stat open;
    struct stat named;
    if (fstat(fd, &open) != 0 || lstat(path, &named) != 0) {
        *same = false;
        return CStatus::SystemError(errno);
    }
    *same = open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    return CStatus::Ok();
}

CStatus CFileCalls::LinkStat(const char* path, CFileInfo* info) {
    struct stat st;
    return Looked(lstat(path, &st), st, info);
}

CStatus CFileCalls::SyncDir(int dirFd) {
    // A file system that cannot sync a folder says EINVAL; there is nothing
    // more to be done for the rename there, and refusing every save would
    // help nobody.
    if (fsync(dirFd) != 0 && errno != EINVAL) {
        return CStatus::SystemError(errno);
    }
    return CStatus::Ok();
}

CStatus CFileCalls::MakeDir(const char* path, unsigned mode) {
    // An existing folder fails with EEXIST, which MakeDirs accepts; the umask may take bits from
    // `mode`.
    return Checked(mkdir(path, static_cast<mode_t>(mode)));
}

CStatus CFileCalls::ListDir(const char* path, void (*each)(const char* name, void* context), void* context) {
    DIR* dir = opendir(path);
    if (!dir) {
        return CStatus::SystemError(errno);
    }
    // readdir tells its end from a failure by errno alone, which `each`
    // may change.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        // The name is good only during the callback, as the next readdir may overwrite it. "." and
        // ".." are passed on too.
        each(entry->d_name, context);
        errno = 0;
    }
    // Saved before closedir, which may set errno itself.
    const int err = errno;
    closedir(dir);
    return err == 0 ? CStatus::Ok() : CStatus::SystemError(err);
}

/*** writing ***/

CStatus CFileCalls::CreateTemp(char* templ, int* fd) {
    // `templ` must be writable and end in "XXXXXX", which is overwritten with the name chosen.
    return Opened(mkostemp(templ, O_CLOEXEC), fd);
}

CStatus CFileCalls::Chmod(int fd, unsigned mode) {
    return Checked(fchmod(fd, static_cast<mode_t>(mode)));
}

CStatus CFileCalls::Chown(int fd, os::CUserId owner, os::CGroupId group) {
    // A change of owner can clear the set-ID bits, so a mode that has them must be set afterwards.
    return Checked(fchown(fd, owner, group));
}

CStatus CFileCalls::Write(int fd, const void* data, size_t size, size_t* written) {
    return Counted(write(fd, data, size), written);
}

CStatus CFileCalls::Sync(int fd) {
    return Checked(fsync(fd));
}

CStatus CFileCalls::Close(int fd) {
    // Some file systems report a failed earlier write only here, so the result matters for a
    // written file.
    return Checked(close(fd));
}

CStatus CFileCalls::Rename(const char* from, const char* to) {
    return Checked(rename(from, to));
}

CStatus CFileCalls::Unlink(const char* path) {
    return Checked(unlink(path));
}

CStatus CFileCalls::Stat(const char* path, CFileInfo* info) {
    struct stat st;
    return Looked(stat(path, &st), st, info);
}

/*** the spare file ***/

CStatus CFileCalls::OpenWrite(const char* path, int* fd) {
    return Opened(open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), fd);
}

CStatus CFileCalls::CreateNew(const char* path, int* fd) {
    // O_EXCL fails if the name exists, even as a dangling link, so the file opened is new.
    return Opened(open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600), fd);
}

CStatus CFileCalls::Truncate(int fd, uint64_t size) {
    return Checked(ftruncate(fd, static_cast<off_t>(size)));
}

CStatus CFileCalls::DataSync(int fd) {
    return Checked(fdatasync(fd));
}

CStatus CFileCalls::Exchange(const char* a, const char* b) {
#ifdef RENAME_EXCHANGE
    // Swaps both names in one step, so neither is missing at any moment; both must exist on the
    // same file system.
    return Checked(renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE));
#else
    (void)a;
    (void)b;
    return CStatus::SystemError(ENOSYS);
#endif
}
