// The outcome of a call of the system room: done, or not done and why. A
// failed system call carries the platform's own code: an errno value on
// POSIX, a GetLastError code on Windows. The store hands it on in its own
// terms (COutcome, in store/), and the rooms that show it have its words.
#pragma once

#include "system/os.h"

class CStatus {
public:
    static CStatus Ok() {
        return CStatus(kOk, 0);
    }
    // Something other than a regular file (a FIFO, a device) stands where
    // the student file should be.
    static CStatus NotRegular() {
        return CStatus(kNotRegular, 0);
    }
    // The student file that a read opened is not the one the lock found:
    // its name was given to another file in between.
    static CStatus ChangedWhileOpened() {
        return CStatus(kChangedWhileOpened, 0);
    }
    // The program's own data folder is not this user's alone (see
    // os::IsOwnAlone): another user made it, or may write it, and could
    // have put a link to any of this user's files in it. `reason` is the
    // sentence that says so; it is kept for this thread until the next.
    static CStatus NotYoursAlone(const char* reason);
    // Another program held the student file's lock for longer than a
    // change or a load waits for it.
    static CStatus InUse() {
        return CStatus(kInUse, 0);
    }
    // The path goes through a symbolic link that another user owns in a
    // shared folder (sticky and writable by all), which is not followed.
    // The screens give the reason as for any file this user may not open.
    static CStatus LinkRefused();
    // A failed system call, with the platform's code for why (see
    // system/os.h).
    static CStatus SystemError(int code) {
        return CStatus(kSystemError, code);
    }
    // No file, and no folder for it either (os::kNoSuchFolder): a path
    // misspelt, a drive or a disk not there. Its reason is the system's text
    // for that code.
    static CStatus NoFolder() {
        return CStatus(kNoFolder, os::kNoSuchFolder);
    }

    bool ok() const {
        return m_code == kOk;
    }
    bool IsNotRegular() const {
        return m_code == kNotRegular;
    }
    bool IsChangedWhileOpened() const {
        return m_code == kChangedWhileOpened;
    }
    bool IsNotYoursAlone() const {
        return m_code == kNotYoursAlone;
    }
    bool IsInUse() const {
        return m_code == kInUse;
    }
    bool IsLinkRefused() const {
        return m_code == kLinkRefused;
    }
    bool IsNoFolder() const {
        return m_code == kNoFolder;
    }
    // The platform's code for a failed system call (os::kNoSuchFolder for
    // IsNoFolder(), os::kNoAccess for IsLinkRefused()); 0 for every other
    // outcome.
    int systemCode() const {
        return m_systemCode;
    }
    // Whether this is a failed system call that failed with `code`.
    bool Is(int code) const {
        return m_code == kSystemError && m_systemCode == code;
    }

    // The system's text for systemCode() ("Not a directory").
    const char* SystemText() const;
    // The sentence NotYoursAlone() was given, while no later one replaced
    // it; empty for every other outcome.
    const char* Detail() const;

private:
    enum Code {
        kOk,
        kNotRegular,
        kNotYoursAlone,
        kChangedWhileOpened,
        kInUse,
        kLinkRefused,
        kSystemError,
        kNoFolder
    };
    CStatus(Code code, int systemCode) : m_code(code), m_systemCode(systemCode) {}

    Code m_code;
    int m_systemCode;
};
