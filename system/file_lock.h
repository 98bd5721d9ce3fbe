// The student file held for one change. Every copy of the program locks the
// file's folder before it reads the file to change it and keeps the lock
// until the new file is in place, so two copies never change it from the
// same old table, and a save never meets another copy's save half done.
#pragma once

#include <cstddef>

#include "system/file_system.h"
#include "system/status.h"

// What taking the lock does when the file's folder is missing: make it (the
// program's own data folder), or fail with ENOENT (a path the user typed,
// whose folder may simply be misspelt).
enum class CMissingFolder {
    kMake,
    kFail
};

// How the folder's lock is taken: exclusive to change the file, shared to
// read it, so that no copy reads a file that another is overwriting.
enum class CLockMode {
    kExclusive,
    kShared
};

class CFileLock {
public:
    static constexpr size_t kPathSize = 1024;

    // Follows `path` through its symbolic links to the file they lead to
    // (which need not exist yet), opens that file's folder, making it and
    // any missing parents with mode 0700 unless told otherwise, and takes
    // the folder's lock, waiting while another copy holds it. status() says
    // whether that worked, and why not.
    CFileLock(CFileSystem& fs, const char* path, CMissingFolder missingFolder = CMissingFolder::kMake,
              CLockMode mode = CLockMode::kExclusive);
    // Holds nothing (status() says EBADF) until Hold, for an object that
    // takes the lock later and keeps it as long as it lives.
    explicit CFileLock(CFileSystem& fs);
    // Does what the first constructor does, once, on a lock that holds
    // nothing yet.
    const CStatus& Hold(const char* path, CMissingFolder missingFolder, CLockMode mode);
    // Lets go of the lock.
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    const CStatus& status() const {
        return m_status;
    }
    // The file itself: `path`, or the target its links lead to, which is
    // the file a save replaces.
    const char* path() const {
        return m_path;
    }
    // Its folder ("." when the path names none) and its name in there.
    const char* dir() const {
        return m_dir;
    }
    const char* name() const {
        return m_name;
    }
    int dirFd() const {
        return m_dirFd;
    }
    // Puts in `out` the path of `name` in the file's own folder, where the
    // store keeps its own files (the temporary file, the spare). False when
    // that does not fit in `size` bytes: a cut path could name another file.
    bool PathBeside(const char* name, char* out, size_t size) const;

private:
    CStatus Take(const char* path, CMissingFolder missingFolder, CLockMode mode);

    CFileSystem& m_fs;
    CStatus m_status;
    char m_path[kPathSize];
    char m_dir[kPathSize];
    const char* m_name;
    int m_dirFd;
};
