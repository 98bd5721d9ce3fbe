// The seam between the store and the operating system: the few calls a load
// and a save make. Each one behaves like the POSIX call it is named after,
// returning -1 (or a negative fd) with errno set on failure. The base class
// is the real thing; a subclass overrides what it wants to change, for
// instance a test that makes one step fail, or a benchmark that skips the
// syncs. A second platform implements the same calls with its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "system/status.h"

// A file's owner and group, of the types the system's stat gives them.
using CFileOwner = decltype(stat::st_uid);
using CFileGroup = decltype(stat::st_gid);

class CFileSystem {
public:
    virtual ~CFileSystem() = default;

    // The real file system, shared by every store that is given no other.
    static CFileSystem& Default();

    // ---- reading ----
    // Opens a file for reading without ever blocking: a FIFO or a device in
    // its place opens at once, and the caller checks what it got (Fstat).
    virtual int OpenRead(const char* path);
    virtual int Fstat(int fd, struct stat* st);
    virtual ssize_t Read(int fd, void* data, size_t size);
    // Closes a descriptor that was only read from (a file, or a folder,
    // which lets go of its lock): nothing written can be lost there.
    virtual int CloseReadOnly(int fd);
    virtual ssize_t ReadLink(const char* path, char* target, size_t size);  // readlink
    virtual int Access(const char* path, int mode);

    // ---- the folder and its lock ----
    virtual int OpenDir(const char* path);
    // Takes the lock on an open file, or on an open folder (the stand-in
    // for a file not made yet), without waiting: exclusive, or shared by
    // any number of readers; os::kWouldBlock while another holds it in a
    // way that excludes this one (flock with LOCK_NB; on Windows
    // LockFileEx on a byte far past any data, so reads and writes go on).
    // The lock goes when the descriptor is closed, or when its process
    // dies, so a killed copy never blocks the others.
    virtual int TryLock(int fd, bool shared);
    // Opens an existing file (or folder) to lock it: for reading, which only
    // those who may read it can, never blocking, and not following a
    // symbolic link in its last name.
    virtual int OpenToLock(const char* path);
    // Opens the file at `path` to lock it, making it (mode 0600) when it is
    // not there: for a lock of its own beside the student file.
    virtual int OpenLockFile(const char* path);
    // 1 when `path` names the file open at `fd`, 0 when it names another;
    // -1 with errno (os::kNoSuchFile: nothing there) when it cannot be told.
    // A symbolic link in its last name is not followed.
    virtual int IsSameFile(int fd, const char* path);
    virtual int LinkStat(const char* path, struct stat* st);  // lstat
    // Flushes the folder itself, so a rename in it survives a power cut.
    virtual int SyncDir(int dirFd);
    virtual int MakeDir(const char* path, mode_t mode);
    // Calls `each` with every name in the folder `path`, "." and ".." too
    // where the system lists them (readdir), in the form the other calls
    // take, so a name listed can be passed back to them.
    virtual int ListDir(const char* path, void (*each)(const char* name, void* context), void* context);

    // ---- writing ----
    // Creates and opens a new file from `templ`, whose last six characters
    // are "XXXXXX" and are replaced by the name chosen (mkstemp): exclusive,
    // mode 0600, close-on-exec. Returns the fd.
    virtual int CreateTemp(char* templ);
    virtual int Chmod(int fd, mode_t mode);                     // fchmod
    virtual int Chown(int fd, CFileOwner uid, CFileGroup gid);  // fchown
    virtual ssize_t Write(int fd, const void* data, size_t size);
    virtual int Sync(int fd);  // fsync
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
    virtual int Stat(const char* path, struct stat* st);

    // ---- the spare file, which a save overwrites and swaps in ----
    // Opens an existing file for writing without following a symbolic link
    // in its last name and without ever blocking (a FIFO in its place).
    virtual int OpenWrite(const char* path);
    // Creates and opens a new file, exclusively, mode 0600, close-on-exec.
    virtual int CreateNew(const char* path);
    virtual int Truncate(int fd, off_t size);  // ftruncate
    virtual int DataSync(int fd);              // fdatasync
    // Swaps the names `a` and `b`, both of which must exist, in one atomic
    // step (renameat2 with RENAME_EXCHANGE). A file system or a kernel that
    // cannot do it says EINVAL or ENOSYS (os::kInvalidArgument,
    // os::kNotSupported), as does a system without it.
    virtual int Exchange(const char* a, const char* b);
};
