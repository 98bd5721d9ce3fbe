// The outcome of a call of the system room: done, or not done and why. A
// failed system call carries the platform's own code: an errno value on
// POSIX, a GetLastError code on Windows. The store hands it on in its own
// terms (COutcome, in store/), and the rooms that show it have its words.
#pragma once

#include "system/os.h"

// A data folder that is not this user's alone: its path, its owner's name
// and its permission bits.
struct CFolderFound {
    char dir[os::kMaxPath];
    char owner[64];
    unsigned mode;
};

class CStatus {
public:
    enum class CKind {
        kOk,
        kNotRegular,
        kNotYoursAlone,
        kChangedWhileOpened,
        kInUse,
        kLinkRefused,
        kSystemError,
        kNoFolder
    };

    static CStatus Ok() {
        return CStatus(CKind::kOk, 0);
    }
    // Something other than a regular file (a FIFO, a device) stands where
    // the student file should be.
    static CStatus NotRegular() {
        return CStatus(CKind::kNotRegular, 0);
    }
    // The student file that a read opened is not the one the lock found:
    // its name was given to another file in between.
    static CStatus ChangedWhileOpened() {
        return CStatus(CKind::kChangedWhileOpened, 0);
    }
    // The program's own data folder is not this user's alone (see
    // os::IsOwnAlone): another user made it, or may write it, and could
    // have put a link to any of this user's files in it. What was found
    // (CFolderFound) is kept for this thread until the next.
    static CStatus NotYoursAlone(const char* dir, os::CUserId owner, unsigned mode);
    // Another program held the student file's lock for longer than a
    // change or a load waits for it.
    static CStatus InUse() {
        return CStatus(CKind::kInUse, 0);
    }
    // The path goes through a symbolic link that another user owns in a
    // shared folder (sticky and writable by all), which is not followed.
    // The screens give the reason as for any file this user may not open.
    static CStatus LinkRefused();
    // A failed system call, with the platform's code for why (see
    // system/os.h).
    static CStatus SystemError(int code) {
        return CStatus(CKind::kSystemError, code);
    }
    // No file, and no folder for it either (os::kNoSuchFolder): a path
    // misspelt, a drive or a disk not there. Its reason is the system's text
    // for that code.
    static CStatus NoFolder() {
        return CStatus(CKind::kNoFolder, os::kNoSuchFolder);
    }

    bool ok() const {
        return m_kind == CKind::kOk;
    }
    bool Is(CKind kind) const {
        return m_kind == kind;
    }
    // The platform's code for a failed system call (os::kNoSuchFolder for
    // kNoFolder, os::kNoAccess for kLinkRefused); 0 for every other
    // outcome.
    int systemCode() const {
        return m_systemCode;
    }
    // Whether this is a failed system call that failed with `code`.
    bool Is(int code) const {
        return m_kind == CKind::kSystemError && m_systemCode == code;
    }

    // The system's text for systemCode() ("Not a directory").
    const char* SystemText() const;
    // For kNotYoursAlone, the folder found, while no later one replaced
    // it; nullptr for every other outcome.
    const CFolderFound* FolderFound() const;

private:
    CStatus(CKind kind, int systemCode) : m_kind(kind), m_systemCode(systemCode) {}

    CKind m_kind;
    int m_systemCode;
};
