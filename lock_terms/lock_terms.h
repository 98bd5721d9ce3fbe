// The terms on which the student file's lock is taken, which the rooms above
// the store choose and the system's lock (system/file_lock.h) keeps: what a
// missing folder means, and how long the lock is waited for and who is told.
// Here, below both, so that the rooms above see them and nothing of the
// system.
#pragma once

#include <chrono>

// What taking the lock does when the file's folder is missing: make it;
// make it as the program's own data folder, which a change then needs to be
// this user's alone (kMakeOwn, see CheckDataFolder); or fail with
// os::kNoSuchFile (a path the user typed, whose folder may be misspelt).
enum class CMissingFolder {
    kMake,
    kMakeOwn,
    kFail
};

// What the program says while it waits for the lock, on the screen or on
// standard error: one text for both.
inline constexpr char kWaitingForLock[] = "Waiting for another program to finish with the student file...";

// How long a wait for the lock lasts unless the user says otherwise
// (STUDENTDB_LOCK_WAIT).
inline constexpr std::chrono::seconds kLockGiveUpAfter{10};

// How long a lock is waited for, and who is told of the wait. Another
// program that keeps the lock (stopped, or hostile) holds nobody up for
// longer than `giveUpAfter`: the lock then fails with CStatus::InUse().
struct CLockWait {
    std::chrono::milliseconds noticeAfter{1000};
    std::chrono::milliseconds giveUpAfter{kLockGiveUpAfter};
    // Called with true once the wait has lasted `noticeAfter`, and with
    // false when it ends, however it ends.
    void (*notice)(bool waiting, void* context) = nullptr;
    void* context = nullptr;
};
