/*
 * Turns each file operation into one or two POSIX calls and hands back the raw result, with the
 * cause of a failure left in errno. Nothing here retries an interrupted call or finishes a short
 * read or write, so that falls to the caller. Descriptors are opened close-on-exec, so a program
 * started by exec does not inherit them or the locks they carry.
 */
#include "system/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

/*** reading ***/

int CFileSystem::OpenRead(const char* path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the caller
    // could look at the file's type.
    return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int CFileSystem::Fstat(int fd, struct stat* st) {
    return fstat(fd, st);
}

ssize_t CFileSystem::Read(int fd, void* data, size_t size) {
    return read(fd, data, size);
}

int CFileSystem::CloseReadOnly(int fd) {
    return close(fd);
}

ssize_t CFileSystem::ReadLink(const char* path, char* target, size_t size) {
    return readlink(path, target, size);
}

int CFileSystem::Access(const char* path, int mode) {
    return access(path, mode);
}

/*** the folder and its lock ***/

int CFileSystem::OpenDir(const char* path) {
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int CFileSystem::TryLock(int fd, bool shared) {
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, so any waiting is the caller's to
    // time. The lock lasts until the last descriptor of this open file is closed.
    return flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
}

int CFileSystem::OpenToLock(const char* path) {
    return open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int CFileSystem::OpenLockFile(const char* path) {
    // Without O_EXCL an existing file is opened as it is; 0600 applies only when the call creates
    // it.
    return open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
}

int CFileSystem::IsSameFile(int fd, const char* path) {
    struct stat open;
    struct stat named;
    if (fstat(fd, &open) != 0 || lstat(path, &named) != 0) {
        return -1;
    }
    // Inode numbers are unique only within one device, so both must match. Since lstat does not
    // follow links, a symbolic link at `path` gives 0 even if it leads to the open file.
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino ? 1 : 0;
}

int CFileSystem::LinkStat(const char* path, struct stat* st) {
    return lstat(path, st);
}

int CFileSystem::SyncDir(int dirFd) {
    int rc = fsync(dirFd);
    // A file system that cannot sync a folder says EINVAL; there is nothing
    // more to be done for the rename there, and refusing every save would
    // help nobody.
    if (rc != 0 && errno == EINVAL) {
        rc = 0;
    }
    return rc;
}

int CFileSystem::MakeDir(const char* path, mode_t mode) {
    return mkdir(path, mode);
}

int CFileSystem::ListDir(const char* path, void (*each)(const char* name, void* context), void* context) {
    DIR* dir = opendir(path);
    if (!dir) {
        return -1;
    }
    // readdir tells its end from a failure by errno alone, which `each`
    // may change.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        each(entry->d_name, context);
        errno = 0;
    }
    // Saved because closedir may overwrite errno.
    const int err = errno;
    closedir(dir);
    errno = err;
    return err == 0 ? 0 : -1;
}

/*** writing ***/

int CFileSystem::CreateTemp(char* templ) {
    // mkostemp writes the chosen name over the X's in `templ`, so the buffer must be writable and
    // afterwards holds the name to rename or unlink.
    return mkostemp(templ, O_CLOEXEC);
}

int CFileSystem::Chmod(int fd, mode_t mode) {
    return fchmod(fd, mode);
}

int CFileSystem::Chown(int fd, CFileOwner uid, CFileGroup gid) {
    return fchown(fd, uid, gid);
}

ssize_t CFileSystem::Write(int fd, const void* data, size_t size) {
    return write(fd, data, size);
}

int CFileSystem::Sync(int fd) {
    return fsync(fd);
}

int CFileSystem::Close(int fd) {
    return close(fd);
}

int CFileSystem::Rename(const char* from, const char* to) {
    return rename(from, to);
}

int CFileSystem::Unlink(const char* path) {
    return unlink(path);
}

int CFileSystem::Stat(const char* path, struct stat* st) {
    return stat(path, st);
}

/*** the spare file ***/

int CFileSystem::OpenWrite(const char* path) {
    // There is no O_TRUNC: old bytes beyond what is written stay until Truncate cuts them off.
    return open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int CFileSystem::CreateNew(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
}

int CFileSystem::Truncate(int fd, off_t size) {
    return ftruncate(fd, size);
}

int CFileSystem::DataSync(int fd) {
    // Flushes the data and the file size, but may leave out times.
    return fdatasync(fd);
}

int CFileSystem::Exchange(const char* a, const char* b) {
#ifdef RENAME_EXCHANGE
    // Both names must exist, or this fails with ENOENT and changes neither.
    return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
#else
    (void)a;
    (void)b;
    errno = ENOSYS;
    return -1;
#endif
}
