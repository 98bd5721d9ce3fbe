// The seam between the store and the operating system: the few calls a save
// makes. Each one behaves like the POSIX call it is named after, returning
// -1 (or a negative fd) with errno set on failure. The base class is the real
// thing; a subclass overrides what it wants to change, for instance a test
// that makes one step fail, or a benchmark that skips the syncs.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "records/status.h"

class CFileSystem {
public:
    virtual ~CFileSystem() = default;

    // The real file system, shared by every store that is given no other.
    static CFileSystem& Default();

    // Creates and opens a new file from `templ`, whose last six characters
    // are "XXXXXX" and are replaced by the name chosen (mkstemp): exclusive,
    // mode 0600, close-on-exec. Returns the fd.
    virtual int CreateTemp(char* templ);
    virtual int Chmod(int fd, mode_t mode);  // fchmod
    virtual ssize_t Write(int fd, const void* data, size_t size);
    virtual int Sync(int fd);  // fsync
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    // Flushes the folder itself, so a rename in it survives a power cut.
    virtual int SyncDir(const char* dir);
    virtual int Unlink(const char* path);
    virtual int MakeDir(const char* path, mode_t mode);
    virtual int Stat(const char* path, struct stat* st);
};

// Replaces the file at `path` by `size` bytes of `data` so that a reader, a
// crash or a power cut sees either the whole old file or the whole new one.
//
// The steps, and why each is there:
//   - the bytes go to a new temporary file ".NAME.XXXXXX" beside the file,
//     created exclusively, so the old file is never opened for writing and a
//     rename in the same file system can swap the two;
//   - a missing folder, and its missing parents, are made with mode 0700
//     (unless the caller says otherwise, below);
//   - the temporary file gets the old file's mode, or 0600 for a new file,
//     since it holds personal data;
//   - every write and the close are checked: a full disk often shows only
//     there;
//   - fsync before the rename, or a crash could leave the new name on a file
//     whose data never reached the disk;
//   - the rename is the single step that swaps old for new;
//   - the folder is synced, or the rename itself could be lost.
// A failure at any step removes the temporary file and returns the errno of
// the step that failed; a failed fsync is never retried. Temporary files
// that a crash left behind are removed by the next replace.
//
// `*replaced` (when given) says whether the rename happened: only a failed
// folder sync can leave the new contents in place and still fail.
//
// With CMissingFolder::kFail a missing folder is not made: the save fails
// with ENOENT, for a path the user typed whose folder may simply be misspelt.
enum class CMissingFolder {
    kMake,
    kFail
};
CStatus ReplaceFile(CFileSystem& fs, const char* path, const void* data, size_t size,
                    bool* replaced = nullptr, CMissingFolder missingFolder = CMissingFolder::kMake);
