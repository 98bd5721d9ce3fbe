// A file read whole and replaced whole: the two ways the store meets the
// student file.
#pragma once

#include <cstddef>

#include "store/spare_file.h"
#include "system/system.h"

// Opens the file at `path` for reading, never blocking, and sets `*fd`
// (for fs.CloseReadOnly) when it is a regular file. Anything else in its
// place fails with NotRegular(), a folder with EISDIR; a failure to open it
// (ENOENT when there is none) fails with its errno, and a file missing
// with its folder, NoFolder(). `*fd` is -1 on failure. `*opened` (when
// given) gets the file's stat on success.
CStatus OpenRegularFile(CFileSystem& fs, const char* path, int* fd, struct stat* opened = nullptr);

// Whether a failed read of the student file means only that there is none
// yet, so no records: nothing at its path, or no folder either where the
// first change makes the folder (`missingFolder`).
bool IsNoFileYet(const CStatus& status, CMissingFolder missingFolder);

// Reads from `fd` until `size` bytes or the end of the file; -1 on an error.
ssize_t ReadAll(CFileSystem& fs, int fd, void* data, size_t size);

// Writes all `size` bytes of `data` to `fd` through the seam, as
// io::WriteAll does (io/write_all.h): 0 once every byte went, else -1 with
// errno set.
int WriteAll(CFileSystem& fs, int fd, const void* data, size_t size);

// Gives the file open at `fd` the owner and group of `old` where this
// process may give them: only root may give a file away, and a user only to
// a group of theirs; otherwise the file stays the user's own (that refusal
// is no failure here).
int KeepOwner(CFileSystem& fs, int fd, const struct stat& old);

// Reads the file at `path` from its start into `data`, up to `size` bytes or
// its end, whichever comes first, and sets `*length` to the bytes read. The
// open never blocks, and only a regular file is read: anything else in its
// place fails with NotRegular(), a folder with EISDIR. Any failure to open
// or read the file (ENOENT when there is none) fails with its errno; then
// `*length` is 0 and `data` may hold part of the file. `*read` (when given)
// gets the file's stat on success.
CStatus ReadWholeFile(CFileSystem& fs, const char* path, void* data, size_t size, size_t* length,
                      struct stat* read = nullptr);

// The save: the one way the store replaces the student file. Replace puts
// `size` bytes of `data` in the place of the locked file so that a reader, a
// crash or a power cut sees either the whole old file or the whole new one.
// Where the file is reached through symbolic links, the links stay and the
// file they lead to is replaced, in its own folder.
//
// The steps, and why each is there:
//   - a file whose permissions forbid this user to write it is not
//     replaced (EACCES), though its folder would allow it;
//   - the bytes go to a new temporary file ".NAME.tmp-XXXXXX" beside the
//     file, created exclusively, so the old file is never opened for
//     writing and a rename in the same file system can swap the two;
//   - the temporary file gets the old file's owner and group where this
//     process may give them (as root), and the old file's mode, or 0600 for
//     a new file, since it holds personal data;
//   - every write and the close are checked: a full disk often shows only
//     there;
//   - fsync before the rename, or a crash could leave the new name on a file
//     whose data never reached the disk;
//   - the temporary file is locked before the rename, and stays locked with
//     the old file until the lock goes, so that a copy that opens the name
//     just after the rename waits for this save to be done with the names;
//   - the rename is the single step that swaps old for new;
//   - the folder is synced, or the rename itself could be lost.
// A failure at any step removes the temporary file and returns the errno of
// the step that failed; a failed fsync is never retried. Temporary files
// that a crash left behind are removed first: under the lock no other
// copy's save can be under way, and no name that a user would choose looks
// like one of them.
//
// What a save did.
struct CReplaced {
    CStatus status = CStatus::Ok();
    // Whether the new contents took the old ones' place: only a failed
    // folder sync can leave them there and still fail.
    bool replaced = false;
    // The file as the save left it, for a later change to tell whether it
    // is still so; unknown when the save failed.
    CFileIdentity savedAs;
};

// Where the file system can swap two names in one step (POSIX), a save from
// the second on goes through a spare file instead (store/spare_file.h), at
// the cost of its two flushes; the steps above are then the fallback, which
// also sets up the spare for the next save. One replacer serves one store,
// for as long as it lives, and removes its spare when it goes.
class CFileReplacer {
public:
    // `now` (when given) is the file's stat as the caller took it under
    // this lock, which the save then goes by; without it, the save looks
    // itself. Every look at the file is taken from a locked descriptor
    // (CFileLock::Look); the lock is not const because the file that takes
    // the name is locked too (CFileLock::LockNewcomer) before the names
    // change.
    CReplaced Replace(CFileSystem& fs, CFileLock& file, const void* data, size_t size,
                      const struct stat* now = nullptr);

private:
    CSpareFile m_spare;  // the file each save after the first overwrites and swaps in
};
