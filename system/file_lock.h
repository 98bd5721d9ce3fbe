// The student file held for one change. Every copy of the program locks the
// student file itself before it reads the file to change it and keeps the
// lock until the new file is in place, so two copies never change it from
// the same old table, and a save never meets another copy's save half done.
// Only those who may read the file can lock it; while there is no file yet,
// its folder's lock stands in. A save that gives the name to another file
// locks that file first (LockNewcomer), so a copy that opens the name just
// after the swap waits for this one to finish. How the lock is taken, step
// by step: the top of file_lock.cpp.
#pragma once

#include <cstddef>

#include "lock_terms/lock_terms.h"
#include "system/file_calls.h"
#include "system/file_info.h"
#include "system/os.h"
#include "system/status.h"

// Whether taking the lock makes a missing folder.
inline bool MakesFolder(CMissingFolder missingFolder) {
    return missingFolder != CMissingFolder::kFail;
}

// How the lock is taken: exclusive to change the file, shared to read it,
// so that no copy reads a file that another is overwriting.
enum class CLockMode {
    kExclusive,
    kShared
};

// Whether the folder of `path`, the program's own data folder, is this
// user's alone (os::IsOwnAlone): Ok(), or NotYoursAlone() with the folder,
// its owner and its mode; Ok() too while it is not there, since a change
// makes it so. Every exclusive lock with CMissingFolder::kMakeOwn checks
// the same, on the folder it opens.
CStatus CheckDataFolder(CFileCalls& calls, const char* path);

class CFileLock {
public:
    static constexpr size_t kPathSize = os::kMaxPath;

    // Takes the lock on the file `path` leads to, as the protocol at the top
    // of file_lock.cpp has it, making a missing folder as `missingFolder`
    // says and waiting as `wait` says while another copy holds it. status()
    // says whether that worked, and why not: LinkRefused() for a link that
    // the protected_symlinks rule would not follow, NotYoursAlone() for an
    // exclusive lock in a data folder (kMakeOwn) that is not this user's
    // alone (see CheckDataFolder), InUse() once the wait gives up; a shared
    // lock that finds neither the file nor its folder fails with
    // NoFolder(), one that finds the folder but no file with
    // os::kNoSuchFile.
    CFileLock(CFileCalls& calls, const char* path, CMissingFolder missingFolder = CMissingFolder::kMake,
              CLockMode mode = CLockMode::kExclusive, const CLockWait& wait = CLockWait{});
    // Lets go of every lock held.
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    const CStatus& status() const {
        return m_status;
    }
    // The file's folder ("." when the path names none) and its name in
    // there: that of the file itself, once its links are followed.
    const char* dir() const {
        return m_dir;
    }
    const char* name() const {
        return m_name;
    }
    int dirFd() const {
        return m_dirFd;
    }
    // CheckDataFolder(path), on the folder this lock holds open where that
    // is the folder `path` names, so a read that reports it opens the folder
    // only once; for a lock that failed, or holds no folder, on the folder
    // opened again by its name.
    CStatus CheckDataFolderOf(const char* path) const {
        return m_dirFd >= 0 ? CheckFolderIsOwn(path) : CheckDataFolder(m_calls, path);
    }
    // The folder the lock opened, in which the store names its own files
    // beside the student file (the temporary file, the spare): every call
    // on them goes through it, so the folder checked is the folder used.
    CFolder folder() const {
        return CFolder{m_dirFd, m_prefix};
    }
    // Opens the locked file for reading in `*fd` (-1 on failure), for the
    // caller to close: a second descriptor of the one the lock opened and
    // checked, which shares its place in the file, so that no name swapped in since is read
    // through. Where the lock holds no descriptor of the file (Windows),
    // the name is opened again, and must lead to the file that the lock
    // found there (ChangedWhileOpened() otherwise). os::kNoSuchFile when the
    // lock found no file.
    CStatus OpenFile(int* fd) const;
    // The file that has the name now, as its locked descriptor shows it
    // (fstat): the file locked, or one locked by LockNewcomer that took the
    // name since. os::kNoSuchFile when the name leads to none of them (or
    // to no file).
    CStatus Look(CFileInfo* info) const;
    // Locks, exclusively, the file `name` in folder() that is about to take
    // the student file's name (a rename, an exchange), before the names
    // change; the lock is kept with the others. Does not wait: a file that
    // another holds is InUse(), and the caller saves another way.
    CStatus LockNewcomer(const char* name);
    // Puts in `out` the path of `name` in the file's own folder. False when
    // that does not fit in `size` bytes: a cut path could name another file.
    bool PathBeside(const char* name, char* out, size_t size) const;
    // Puts in `out` the name of one of the program's own files beside the
    // student file: "." and the file's name and `suffix` (".spare"), or,
    // where that is longer than the folder's file system takes a name, the
    // file's name cut back to a whole character with "~" and a hash of the
    // whole name behind it, so that it fits and stays this file's own. False
    // when `size` bytes cannot hold it.
    bool NameBeside(const char* suffix, char* out, size_t size) const;

private:
    // One wait for the lock, however often the lock is taken again in it
    // (file_lock.cpp).
    struct CWaiting;

    // The steps of the lock, in the order of the protocol at the top of
    // file_lock.cpp.
    CStatus Take(const char* path, const CLockWait& wait);
    CStatus TakeOnce(const char* path, CWaiting& waiting, bool* linkCame);
    CStatus FindFile(const char* path);
    CStatus OpenFolder(CMissingFolder missingFolder);
    CStatus CheckFolderIsOwn(const char* path) const;
    CStatus LockNamed(CWaiting& waiting, bool* linkCame);
    CStatus LockOpenFile(int fd, CWaiting& waiting, bool* held);
    CStatus LockStandIn(CWaiting& waiting, bool* held);
    CStatus TakeBeside(CWaiting& waiting);
    void LetGo();
    // The student file as the calls name it: its name in the folder opened,
    // or its whole path where no folder could be opened (a reader's).
    CFolder FileFolder() const {
        return m_dirFd >= 0 ? folder() : CFolder{};
    }
    const char* FileName() const {
        return m_dirFd >= 0 ? m_name : m_path;
    }

    // The file locked, and the new files that may take its name before the
    // lock goes, each held to the end: a spare that then could not be
    // swapped in, a save's new file, and the new file of its undo.
    static constexpr int kHeldFiles = 4;

    CFileCalls& m_calls;
    const CMissingFolder m_missingFolder;
    const CLockMode m_mode;
    CStatus m_status;
    char m_path[kPathSize];  // the file itself: `path`, or the target its links lead to
    char m_dir[kPathSize];
    char m_prefix[kPathSize];  // m_path up to its last name
    const char* m_name;
    int m_dirFd;
    bool m_noFolder = false;  // the folder is not there (a reader's lock)
    int m_files[kHeldFiles];
    // Where the file is not held open (os::kLocksBesideFile): the file the
    // name led to under the lock, if any, for OpenFile to check.
    bool m_sawFile = false;
    CFileInfo m_saw;
};
