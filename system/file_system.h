// The seam between the store and the operating system, in the store's own
// terms: the student file locked, read whole, and replaced whole, and what
// a save that died left beside it listed and removed. Every outcome is a
// CStatus that carries the platform's own code. What it does, it does
// through the system calls beneath it (CFileCalls), any of which a test can
// make fail; one seam serves one store for as long as it lives.
#pragma once

#include <cstddef>

#include "system/file_calls.h"
#include "system/file_info.h"
#include "system/file_lock.h"
#include "system/spare_file.h"
#include "system/status.h"

// Whether a failed read of the student file means only that there is none
// yet, so no records: nothing at its path, or no folder either where the
// first change makes the folder (`missingFolder`).
bool IsNoFileYet(const CStatus& status, CMissingFolder missingFolder);

// What a save did.
struct CReplaced {
    CStatus status = CStatus::Ok();
    // Whether the new contents took the old ones' place: only a failed
    // folder sync can leave them there and still fail.
    bool replaced = false;
    // The file as the save left it, for a later change to tell whether it
    // is still so; unknown when the save failed.
    CFileInfo savedAs;
};

class CFileSystem {
public:
    explicit CFileSystem(CFileCalls& calls = CFileCalls::Default()) : m_calls(calls), m_spare(calls) {}
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    CFileCalls& calls() const {
        return m_calls;
    }

    // ---- lock it ----
    // The student file at `path` held for one change or one read (see
    // CFileLock); the lock goes with the value.
    CFileLock Lock(const char* path, CMissingFolder missingFolder, CLockMode mode,
                   const CLockWait& wait = CLockWait{}) const {
        return CFileLock(m_calls, path, missingFolder, mode, wait);
    }

    // ---- read it ----
    // Reads the locked file from its start into `data`, up to `size` bytes
    // or its end, whichever comes first, and sets `*length` to the bytes
    // read. The file read is the one the lock opened and checked (see
    // CFileLock::OpenFile), never one whose name was swapped in since. Only
    // a regular file is read: anything else in its place fails with
    // NotRegular(), a folder with os::kIsFolder. A file missing with its
    // folder fails with NoFolder(), one missing alone with os::kNoSuchFile,
    // and any other failure to open or read it with its code; then
    // `*length` is 0 and `data` may hold part of the file. `*info` (when
    // given) gets the look at the file opened.
    CStatus ReadWhole(const CFileLock& file, void* data, size_t size, size_t* length,
                      CFileInfo* info = nullptr) const;
    // The same read in parts, for a file too long for one buffer: Open sets
    // `*fd` (-1 on failure) to the file opened as ReadWhole opens it, which
    // ReadAll reads on from where it is, to `size` bytes or its end, and
    // Close lets go of.
    CStatus Open(const CFileLock& file, int* fd, CFileInfo* info = nullptr) const;
    CStatus ReadAll(int fd, void* data, size_t size, size_t* got) const;
    void Close(int fd) const {
        m_calls.CloseReadOnly(fd);
    }

    // ---- replace it ----
    // Puts `size` bytes of `data` in the place of the locked file so that a
    // reader, a crash or a power cut sees either the whole old file or the
    // whole new one: through the spare file where two names can be swapped
    // in one step (system/spare_file.h), otherwise through a new temporary
    // file renamed over the old (its steps, and why, are in
    // file_system.cpp). Where the file is reached through symbolic links,
    // the links stay and the file they lead to is replaced, in its own
    // folder. A file this user may not write is not replaced
    // (os::kNoAccess). A failure returns the code of the step that failed
    // and leaves no temporary file; a failed fsync is never retried.
    //
    // `now` (when given) is the file as the caller looked at it under this
    // lock, which the save then goes by; without it, the save looks itself.
    // The lock is not const: the file that takes the name is locked too
    // before the names change.
    CReplaced Replace(CFileLock& file, const void* data, size_t size, const CFileInfo* now = nullptr);

    // ---- its leftovers ----
    // Removes the temporary files beside the locked file that saves which
    // died on the way left there. Under the lock no other copy's save can be
    // under way, and no name that a user would choose looks like one of
    // them. Best effort: a leftover that cannot be removed harms nothing.
    void RemoveLeftovers(const CFileLock& file) const;

    // Removes the spare file the saves keep, when there is one (see
    // CSpareFile::Remove): for the program's end, when no change is under
    // way.
    void RemoveSpare() {
        m_spare.Remove();
    }

private:
    CStatus ReplaceThroughTemp(CFileLock& file, const CFileInfo* old, const void* data, size_t size,
                               bool* replaced) const;

    CFileCalls& m_calls;
    CSpareFile m_spare;  // the file each save after the first overwrites and swaps in
};
