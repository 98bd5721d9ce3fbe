// The system calls beneath the file-system seam (system/file_system.h): the
// few calls on files and folders that its reads, locks and saves are made
// of. Each returns a CStatus, Ok() or the platform's own error code (errno
// values on POSIX, GetLastError codes on Windows), and gives what it made or
// found through its out-parameters: a failure is told by the CStatus, and
// never by errno.
// The base class is the real thing; a subclass overrides what it wants to
// change, for instance a test that makes one step fail, or a benchmark that
// skips the syncs. Descriptors are the C runtime's on both systems.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/file_info.h"
#include "system/status.h"

// The folder a file is named in. On POSIX its descriptor, which pins the
// very folder that the lock opened and checked, so that a name swapped in
// above it later changes nothing (the *at calls); with -1, a name is a path
// of its own. Windows has no such calls: there the name goes after
// `prefix`, the folder's path up to and with its last separator ("" for
// none).
struct CFolder {
    int fd = -1;
    const char* prefix = "";
};

class CFileCalls {
public:
    virtual ~CFileCalls() = default;

    // The real calls, shared by every store that is given no others.
    static CFileCalls& Default();

    // ---- reading ----
    // Opens a file for reading without ever blocking: a FIFO or a device in
    // its place opens at once, and the caller checks what it got (Fstat).
    virtual CStatus OpenRead(const char* path, int* fd);
    virtual CStatus Fstat(int fd, CFileInfo* info);
    // Reads at most `size` bytes; `*got` is 0 at the end of the file.
    virtual CStatus Read(int fd, void* data, size_t size, size_t* got);
    // Closes a descriptor that was only read from (a file, or a folder,
    // which lets go of its lock): nothing written can be lost there.
    virtual void CloseReadOnly(int fd);
    // The target of the symbolic link at `path`, not NUL-terminated, in
    // `*length` bytes; a target of `size` bytes or more may have been cut.
    virtual CStatus ReadLink(const char* path, char* target, size_t size, size_t* length);
    // Moves the read on to `offset` bytes from the file's start (lseek).
    virtual CStatus Seek(int fd, uint64_t offset);
    // A second descriptor of the file open at `fd` (close-on-exec), which
    // shares its lock and its place in the file; it is closed on its own.
    virtual CStatus Duplicate(int fd, int* copy);
    // Whether this user may write the file `name` in `in` (access with W_OK).
    virtual CStatus MayWrite(const CFolder& in, const char* name);

    // ---- the folder and its lock ----
    virtual CStatus OpenDir(const char* path, int* fd);
    // Takes the lock on an open file, or on an open folder (the stand-in
    // for a file not made yet), without waiting: exclusive, or shared by
    // any number of readers; os::kWouldBlock while another holds it in a
    // way that excludes this one (flock with LOCK_NB; on Windows
    // LockFileEx on a byte far past any data, so reads and writes go on).
    // The lock goes when the descriptor is closed, or when its process
    // dies, so a killed copy never blocks the others.
    virtual CStatus TryLock(int fd, bool shared);
    // Opens an existing file (or folder) `name` in `in` to lock it: for
    // reading, which only those who may read it can, never blocking, and not
    // following a symbolic link in its last name.
    virtual CStatus OpenToLock(const CFolder& in, const char* name, int* fd);
    // Opens the file at `path` to lock it, making it (mode 0600) when it is
    // not there: for a lock of its own beside the student file.
    virtual CStatus OpenLockFile(const char* path, int* fd);
    // Whether `name` in `in` names the file open at `fd` (os::kNoSuchFile:
    // nothing there). A symbolic link in its last name is not followed.
    virtual CStatus IsSameFile(int fd, const CFolder& in, const char* name, bool* same);
    // A look at `name` in `in` that does not follow a symbolic link in its
    // last name (lstat).
    virtual CStatus LinkStat(const CFolder& in, const char* name, CFileInfo* info);
    // Flushes the folder itself, so a rename in it survives a power cut.
    // Where a rename reaches the disk before it returns (Windows), there is
    // nothing left to flush.
    virtual CStatus SyncDir(int dirFd);
    virtual CStatus MakeDir(const char* path, unsigned mode);
    // Calls `each` with every name in the folder `in` (which must name one),
    // "." and ".." too where the system lists them (readdir), as the other
    // calls take a name in `in`.
    virtual CStatus ListDir(const CFolder& in, void (*each)(const char* name, void* context), void* context);

    // ---- writing ----
    // Creates and opens a new file in `in` from the name `templ`, whose last
    // six characters are "XXXXXX" and are replaced by the name chosen, as
    // mkstemp does: exclusive, mode 0600, close-on-exec.
    virtual CStatus CreateTemp(const CFolder& in, char* templ, int* fd);
    // Gives the open file the permission bits `mode` (fchmod), and the owner
    // and group given (fchown; os::kKeepOwner leaves the owner as it is). Windows files have neither: a file
    // made in a folder takes that folder's access rules, so there is nothing to give.
    virtual CStatus Chmod(int fd, unsigned mode);
    virtual CStatus Chown(int fd, os::CUserId owner, os::CGroupId group);
    // Writes at most `size` bytes; `*written` says how many went.
    virtual CStatus Write(int fd, const void* data, size_t size, size_t* written);
    virtual CStatus Sync(int fd);  // fsync
    virtual CStatus Close(int fd);
    // Gives the file `from` in `in` the name `to` there, in place of any
    // file that has it.
    virtual CStatus Rename(const CFolder& in, const char* from, const char* to);
    virtual CStatus Unlink(const CFolder& in, const char* name);
    virtual CStatus Stat(const char* path, CFileInfo* info);

    // ---- the spare file, which a save overwrites and swaps in ----
    // Opens the existing file `name` in `in` for writing without following
    // a symbolic link in its last name and without ever blocking (a FIFO in
    // its place).
    virtual CStatus OpenWrite(const CFolder& in, const char* name, int* fd);
    // Creates and opens a new file `name` in `in`, exclusively, mode 0600,
    // close-on-exec.
    virtual CStatus CreateNew(const CFolder& in, const char* name, int* fd);
    virtual CStatus Truncate(int fd, uint64_t size);  // ftruncate
    virtual CStatus DataSync(int fd);                 // fdatasync
    // Swaps the names `a` and `b` in `in`, both of which must exist, in one
    // atomic step (renameat2 with RENAME_EXCHANGE). A file system or a kernel
    // that cannot do it says os::kInvalidArgument or os::kNotSupported, as
    // does a system without it.
    virtual CStatus Exchange(const CFolder& in, const char* a, const char* b);
};

// Writes all `size` bytes of `data` to `fd`, going on after a partial write
// (and, on POSIX, after a signal): Ok() once every byte went, else the code
// of the write that failed (os::kIoError for one that took nothing).
CStatus WriteAllToFile(CFileCalls& calls, int fd, const void* data, size_t size);

// Gives the file open at `fd` the owner and group of `old` where this
// process may give them: only root may give a file away, and a user only to
// a group of theirs. Where the owner may not be given, the group still is
// when it can be; otherwise the file stays the user's own (that refusal,
// os::kNotPermitted, is no failure here).
CStatus KeepOwner(CFileCalls& calls, int fd, const CFileInfo& old);
