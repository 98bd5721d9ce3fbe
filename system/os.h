// What the store's shared code asks of the operating system besides the
// file calls (system/file_calls.h): the few error codes it tells apart or
// reports itself,
// the system's text for an error, and how paths are cut. One implementation
// per system: os_posix.cpp and os_windows.cpp.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstddef>

namespace os {

// The longest path the program takes, in bytes with its NUL: the system's
// own limit (PATH_MAX on Linux; on Windows the long-path form's 32767
// UTF-16 units).
#ifdef _WIN32
inline constexpr size_t kMaxPath = 32768;
#else
inline constexpr size_t kMaxPath = PATH_MAX;
#endif

// Error codes as the file calls give them in their CStatus: errno values on
// POSIX; on Windows the system's own codes (GetLastError), so that the text
// for them is the system's. They never go through errno there.
extern const int kNoSuchFile;     // nothing at that path, or a folder on it missing
extern const int kNoSuchFolder;   // the same when the folder is known to be missing
extern const int kAlreadyExists;  // a folder made where one is
extern const int kNotALink;       // a link read that is none
extern const int kTooManyLinks;   // links that lead round in a circle
extern const int kInterrupted;    // a call cut short by a signal, to be made again
extern const int kNameTooLong;
extern const int kIsFolder;
extern const int kIoError;
extern const int kInvalidArgument;
extern const int kNotPermitted;  // a change of owner this user may not make
extern const int kNotSupported;  // a call this system or file system cannot make
extern const int kWouldBlock;    // a lock that another program holds, asked for without waiting
extern const int kNoAccess;      // what the system says when this user may not open a file

// Whether the file system can swap two names in one step (the seam's
// Exchange). Where it cannot, a save never sets up a spare file.
extern const bool kCanExchangeNames;

// Whether the lock is on a file of its own beside the student file
// (".NAME.lock") rather than on the student file itself: so where a file
// that is held open cannot be replaced (Windows), as a save replaces it.
extern const bool kLocksBesideFile;

// The system's text for `code`, in UTF-8, one line with no final full stop.
const char* ErrorText(int code);

// '/' on POSIX; '\' and '/' on Windows.
bool IsPathSeparator(char c);

// The length of the drive that `path` starts with ("C:" on Windows, where
// "C:name" is a name in drive C's current folder); 0 on POSIX.
size_t DriveLength(const char* path);

// How `path` splits into the folder that holds its last name and that
// name: "/x" is in "/", "a/b" in "a", "C:\x" in "C:\" and "C:x" in "C:"
// (drive C's current folder); "x" is in none, the current folder.
struct CPathSplit {
    size_t folderLength;  // the folder's bytes at the start of the path; 0 for none
    size_t nameStart;     // where the last name starts
};

inline CPathSplit SplitPath(const char* path) {
    const size_t drive = DriveLength(path);
    size_t nameStart = drive;
    for (size_t i = drive; path[i] != '\0'; ++i) {
        if (IsPathSeparator(path[i])) {
            nameStart = i + 1;
        }
    }
    // A root keeps its separator; another folder drops the one after it.
    const bool root = nameStart == drive || nameStart == drive + 1;
    return CPathSplit{root ? nameStart : nameStart - 1, nameStart};
}

// A file's owner and group, as the system numbers them; 0 where it has no
// such numbers (Windows).
#ifdef _WIN32
using CUserId = unsigned;
using CGroupId = unsigned;
#else
using CUserId = uid_t;
using CGroupId = gid_t;
#endif
// The owner that a change of owner and group leaves as it is (fchown's -1).
inline constexpr CUserId kKeepOwner = static_cast<CUserId>(-1);

// The longest name the file system of the folder open at `dirFd` takes for
// a file in it, in bytes (NAME_MAX, 255 where it does not say).
size_t LongestName(int dirFd);

// Makes a write past the file-size limit (ulimit -f) fail with its error
// (EFBIG) instead of ending the program with SIGXFSZ halfway through a save,
// which would leave a temporary or spare file cut; the save then says why it
// failed. The program's entry calls it once.
void FailWritesPastTheSizeLimit();

// The user this program acts as (its effective user id); 0 where the
// system has no such number (Windows).
CUserId UserId();

// Whether a folder of owner `owner`, group `group` and permission bits
// `access` is this user's alone, as sudo and ssh ask of the folders they
// trust: this user owns it, others may not write it, and its group may
// only where that group is the user's private group (the user's own group,
// of no other member, as Debian makes one for each user). Always true where
// the system has no owners (Windows).
bool IsOwnAlone(CUserId owner, CGroupId group, unsigned access);
// The user name of `owner` (its number where it has none) in `name`.
void OwnerName(CUserId owner, char* name, size_t size);

// Installs the handler that lets a signal that ends the program (SIGINT,
// SIGTERM) first remove the file RemoveAtEndingSignal marked, then take the
// effect it had before. The program's entry calls it once, beside starting
// the console; the store installs no handler of its own.
void WatchEndingSignals();

// From now on, until KeepAtEndingSignal(path), a signal that ends the
// program removes the file at `path` first (once WatchEndingSignals has
// run). One path at a time; the program has one store.
void RemoveAtEndingSignal(const char* path);
void KeepAtEndingSignal(const char* path);

}  // namespace os
