/*
 * Carries out the file-system seam's calls on POSIX, each as one system call or a short run of
 * them, and turns -1 with errno into a CStatus. A few helpers do that turning for plain results,
 * descriptors, byte counts and stats, and must run straight after the call, before anything else
 * can change errno. Names are resolved against the folder's open descriptor, so folder and name
 * stay together while paths above change. Nothing here retries an interrupted or partial read or
 * write; that is left to the callers.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/file_calls.h"

namespace {

// The outcome of a call that returns -1 with errno set when it fails.
CStatus Checked(int rc) {
    return rc == 0 ? CStatus::Ok() : CStatus::SystemError(errno);
}

// On failure the caller's descriptor becomes -1, never a stale number that a later close could
// hit.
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
    // The mask drops the file type and keeps the permission, set-ID and sticky bits: 0100644
    // becomes 0644, with the type already told by `kind`.
    info.access = static_cast<unsigned>(st.st_mode & 07777);
    info.owner = st.st_uid;
    info.group = st.st_gid;
    info.identified = true;
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
    // The status-change time moves on a change of mode or owner as well as on a write, and unlike
    // the modification time it cannot be set by a program at will.
    info.changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
    info.changedNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return info;
}

// `st` comes by reference because callers make the system call in the same argument list:
// whichever argument is evaluated first, the contents are read only in here, after the call has
// filled them.
CStatus Looked(int rc, const struct stat& st, CFileInfo* info) {
    if (rc != 0) {
        return CStatus::SystemError(errno);
    }
    *info = InfoOf(st);
    return CStatus::Ok();
}

// The descriptor the *at calls take for `in`: the folder's, or the current
// folder's for a name that is a path of its own.
int At(const CFolder& in) {
    return in.fd >= 0 ? in.fd : AT_FDCWD;
}

// A count of 0 is a success, which for a read means the end of the file; only a negative result is
// a failure.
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
    return Counted(readlink(path, target, size), length);
}

CStatus CFileCalls::Seek(int fd, uint64_t offset) {
    const auto to = static_cast<off_t>(offset);
    return lseek(fd, to, SEEK_SET) == to ? CStatus::Ok() : CStatus::SystemError(errno);
}

// The program runs nothing, so the copy's close-on-exec, set a moment
// after the copy is made, loses nothing to a child in between.
CStatus CFileCalls::Duplicate(int fd, int* copy) {
    const CStatus made = Opened(dup(fd), copy);
    if (made.ok()) {
        (void)fcntl(*copy, F_SETFD, FD_CLOEXEC);
    }
    return made;
}

CStatus CFileCalls::MayWrite(const CFolder& in, const char* name) {
    // With flags 0 the check goes by the real user and group, not the effective ones, and follows
    // a symbolic link.
    return Checked(faccessat(At(in), name, W_OK, 0));
}

/*** the folder and its lock ***/

CStatus CFileCalls::OpenDir(const char* path, int* fd) {
    return Opened(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC), fd);
}

CStatus CFileCalls::TryLock(int fd, bool shared) {
    // A flock lock belongs to the open file, not the process: a duplicate descriptor shares it,
    // while a second open of the same file, even in this process, competes for it.
    return Checked(flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB));
}

CStatus CFileCalls::OpenToLock(const CFolder& in, const char* name, int* fd) {
    return Opened(openat(At(in), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), fd);
}

CStatus CFileCalls::OpenLockFile(const char* path, int* fd) {
    // Without O_EXCL, two processes that arrive together both open the same file, whichever made
    // it, and so compete for one lock.
    return Opened(open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600), fd);
}

CStatus CFileCalls::IsSameFile(int fd, const CFolder& in, const char* name, bool* same) {
    struct stat open;
    struct stat named;
    // Inode numbers are unique only within a device, so both are compared. The open descriptor
    // keeps its inode from being reused, so a match cannot be a newer file.
    if (fstat(fd, &open) != 0 || fstatat(At(in), name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        *same = false;
        return CStatus::SystemError(errno);
    }
    *same = open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    return CStatus::Ok();
}

CStatus CFileCalls::LinkStat(const CFolder& in, const char* name, CFileInfo* info) {
    struct stat st;
    return Looked(fstatat(At(in), name, &st, AT_SYMLINK_NOFOLLOW), st, info);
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
    return Checked(mkdir(path, static_cast<mode_t>(mode)));
}

CStatus CFileCalls::ListDir(const CFolder& in, void (*each)(const char* name, void* context), void* context) {
    // A descriptor of its own, which the listing owns and closes.
    const int fd = openat(At(in), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return CStatus::SystemError(errno);
    }
    // On success the stream owns `fd` and closedir closes it; on failure it is still ours to
    // close, with errno saved first because close may change it.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int err = errno;
        (void)close(fd);
        return CStatus::SystemError(err);
    }
    // readdir tells its end from a failure by errno alone, which `each`
    // may change.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        // The name is valid only until the next readdir, so a callback that keeps it must copy it.
        each(entry->d_name, context);
        errno = 0;
    }
    const int err = errno;
    closedir(dir);
    return err == 0 ? CStatus::Ok() : CStatus::SystemError(err);
}

/*** writing ***/

// mkostemp's way, in a folder held open: six random characters, tried
// again while the name is taken.
CStatus CFileCalls::CreateTemp(const CFolder& in, char* templ, int* fd) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr size_t kRandom = 6;
    *fd = -1;
    const size_t length = strlen(templ);
    // The length is tested first, so the pointer to the last six characters cannot fall before the
    // start of the name.
    if (length < kRandom || strcmp(templ + length - kRandom, "XXXXXX") != 0) {
        return CStatus::SystemError(EINVAL);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kRandom];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            return CStatus::SystemError(errno);
        }
        for (size_t i = 0; i < kRandom; ++i) {
            // The - 1 leaves out the NUL, giving 62 characters: a byte of 255 gives 255 % 62 = 7,
            // 'h'. Each attempt overwrites the same six places, so the X's matter only on entry.
            templ[length - kRandom + i] = kChars[random[i] % (sizeof kChars - 1)];
        }
        const int made = openat(At(in), templ, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another try; any other error would come again, and is
        // returned with errno still from openat.
        if (made >= 0 || errno != EEXIST) {
            return Opened(made, fd);
        }
    }
    return CStatus::SystemError(EEXIST);
}

CStatus CFileCalls::Chmod(int fd, unsigned mode) {
    // Unlike the mode given at creation, this one is not cut by the umask. A change of owner can
    // clear the set-ID bits, so the mode goes on after Chown.
    return Checked(fchmod(fd, static_cast<mode_t>(mode)));
}

CStatus CFileCalls::Chown(int fd, os::CUserId owner, os::CGroupId group) {
    return Checked(fchown(fd, owner, group));
}

CStatus CFileCalls::Write(int fd, const void* data, size_t size, size_t* written) {
    return Counted(write(fd, data, size), written);
}

CStatus CFileCalls::Sync(int fd) {
    return Checked(fsync(fd));
}

CStatus CFileCalls::Close(int fd) {
    return Checked(close(fd));
}

CStatus CFileCalls::Rename(const CFolder& in, const char* from, const char* to) {
    return Checked(renameat(At(in), from, At(in), to));
}

CStatus CFileCalls::Unlink(const CFolder& in, const char* name) {
    return Checked(unlinkat(At(in), name, 0));
}

CStatus CFileCalls::Stat(const char* path, CFileInfo* info) {
    struct stat st;
    return Looked(stat(path, &st), st, info);
}

/*** the spare file ***/

CStatus CFileCalls::OpenWrite(const CFolder& in, const char* name, int* fd) {
    // There is no O_TRUNC: the old bytes stay until overwritten or cut by Truncate. A FIFO without
    // a reader fails at once instead of waiting.
    return Opened(openat(At(in), name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), fd);
}

CStatus CFileCalls::CreateNew(const CFolder& in, const char* name, int* fd) {
    return Opened(openat(At(in), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600),
                  fd);
}

CStatus CFileCalls::Truncate(int fd, uint64_t size) {
    return Checked(ftruncate(fd, static_cast<off_t>(size)));
}

CStatus CFileCalls::DataSync(int fd) {
    // Flushes the data and what is needed to read it back, such as a new size, but may leave out
    // the times.
    return Checked(fdatasync(fd));
}

CStatus CFileCalls::Exchange(const CFolder& in, const char* a, const char* b) {
#ifdef RENAME_EXCHANGE
    return Checked(renameat2(At(in), a, At(in), b, RENAME_EXCHANGE));
#else
    (void)in;
    (void)a;
    (void)b;
    return CStatus::SystemError(ENOSYS);
#endif
}
