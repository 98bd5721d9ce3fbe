// The outcome of a change to the store, and of every call beneath it: done,
// or not done and why. A failed system call carries the platform's own
// code: an errno value on POSIX, a GetLastError code on Windows.
#pragma once

#include "system/os.h"

class CStatus {
public:
    static CStatus Ok() {
        return CStatus(kOk, 0);
    }
    // The table holds 100 records and cannot take more.
    static CStatus Full() {
        return CStatus(kFull, 0);
    }
    // The record chosen is no longer in the file as it was listed.
    static CStatus Changed() {
        return CStatus(kChanged, 0);
    }
    // The student file holds more records than the table, so a save would
    // lose the rest.
    static CStatus TooMany() {
        return CStatus(kTooMany, 0);
    }
    // The student file ends in part of a record (its length is no multiple
    // of a record's): a load drops that part, and so does the next save.
    static CStatus PartRecord() {
        return CStatus(kPartRecord, 0);
    }
    // Something other than a regular file (a FIFO, a device) stands where
    // the student file should be.
    static CStatus NotRegular() {
        return CStatus(kNotRegular, 0);
    }
    // The student file's texts are not all UTF-8, and the change would add
    // a text that is not ASCII to them: the file would hold two character
    // sets. Its set is to be named instead.
    static CStatus NotUtf8() {
        return CStatus(kNotUtf8, 0);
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
    // Saved, but the folder sync that makes the save survive a power cut
    // failed with `code`, and so did putting the old file back: the file
    // holds the change, which a power cut may still undo.
    static CStatus SavedUnsynced(int code) {
        return CStatus(kSavedUnsynced, code);
    }
    // No file, and no folder for it either (os::kNoSuchFolder): a path
    // misspelt, a drive or a disk not there. Its reason is the system's text
    // for that code.
    static CStatus NoFolder() {
        return CStatus(kNoFolder, os::kNoSuchFolder);
    }

    // Whether the change was made: the file holds it (see IsUnsynced).
    bool ok() const {
        return m_code == kOk || m_code == kSavedUnsynced;
    }
    bool IsUnsynced() const {
        return m_code == kSavedUnsynced;
    }
    bool IsFull() const {
        return m_code == kFull;
    }
    bool IsChanged() const {
        return m_code == kChanged;
    }
    bool IsTooMany() const {
        return m_code == kTooMany;
    }
    bool IsPartRecord() const {
        return m_code == kPartRecord;
    }
    bool IsNotYoursAlone() const {
        return m_code == kNotYoursAlone;
    }
    bool IsNotUtf8() const {
        return m_code == kNotUtf8;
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
    // The platform's code for a failed system call (of the failed sync for
    // IsUnsynced(), os::kNoSuchFolder for IsNoFolder()); 0 for every other
    // outcome.
    int systemCode() const {
        return m_systemCode;
    }
    // Whether this is a failed system call that failed with `code`.
    bool Is(int code) const {
        return m_code == kSystemError && m_systemCode == code;
    }

    // The reason in words, as the screens put it in brackets: the system's
    // text for the error ("Not a directory"), or "the student list is full",
    // "changed by another program", "the student file holds more than 100
    // records", "the student file ends in part of a record", "not a regular
    // file", "the file is not UTF-8; name its set with --encoding", "the
    // student file changed while it was opened", "the data folder DIR is
    // not yours alone (owner NAME, mode MODE)", "the student file is in use
    // by another program". Empty for Ok().
    const char* Reason() const;
    // The reason as the command line puts it after the student file's path:
    // Reason(), but "in use by another program", "not following a link
    // that another user owns in a shared folder" and "the student file is
    // not UTF-8; name its character set with --encoding".
    const char* CommandReason() const;

private:
    enum Code {
        kOk,
        kFull,
        kChanged,
        kTooMany,
        kPartRecord,
        kNotRegular,
        kNotUtf8,
        kNotYoursAlone,
        kChangedWhileOpened,
        kInUse,
        kLinkRefused,
        kSystemError,
        kSavedUnsynced,
        kNoFolder
    };
    CStatus(Code code, int systemCode) : m_code(code), m_systemCode(systemCode) {}

    Code m_code;
    int m_systemCode;
};
