// What a load or a change of the store came to, in the store's terms: the
// store's own outcomes (a full table, a record changed by another copy, a
// file of too many records or ending in part of one, a text of another
// set), and those of the system beneath it, with the platform's own code.
// Its words (Reason) are said once for the screens and the command line
// alike; the command line says three of them its own way
// (transfer/outcome_text.h).
#pragma once

// The three ends of a change, which a caller tells apart with a switch: the
// file holds it and it is safe on disk; the file holds it, but the folder
// sync failed, so a power cut may still undo it; or nothing was saved.
enum class CSaved {
    kSaved,
    kUnsynced,
    kNotSaved
};

class COutcome {
public:
    enum class CKind {
        kOk,
        kFull,                // the table holds 100 records and cannot take more
        kChanged,             // the record chosen is no longer in the file as it was listed
        kTooMany,             // the file holds more records than the table
        kPartRecord,          // the file ends in part of a record, which the next save drops
        kNotUtf8,             // the change would add a text that is not ASCII to a file not all UTF-8
        kSavedUnsynced,       // saved, but the folder sync failed (systemCode) and so did the undo
        kNotRegular,          // something other than a regular file stands at the path
        kChangedWhileOpened,  // the name was given to another file between the lock and the read
        kNotYoursAlone,       // the program's own data folder is not this user's alone (Detail)
        kInUse,               // another program held the lock for longer than the wait
        kLinkRefused,         // a link another user owns in a shared folder, not followed
        kNoFolder,            // no file, and no folder for it either
        kSystemError          // a failed system call (systemCode)
    };

    static COutcome Ok() {
        return COutcome(CKind::kOk, 0);
    }
    // One of the store's own outcomes, which carry no system code.
    static COutcome Of(CKind kind) {
        return COutcome(kind, 0);
    }
    static COutcome SavedUnsynced(int code) {
        return COutcome(CKind::kSavedUnsynced, code);
    }
    static COutcome SystemError(int code) {
        return COutcome(CKind::kSystemError, code);
    }
    // An outcome of the system's, as the store hands it on (store/system_outcome.h).
    static COutcome OfSystem(CKind kind, int code, const char* detail) {
        COutcome outcome(kind, code);
        outcome.m_detail = detail;
        return outcome;
    }

    // Whether all went well: for a change, that it is saved and safe on
    // disk. A change's three ends are saved().
    bool ok() const {
        return m_kind == CKind::kOk;
    }
    CSaved saved() const {
        return m_kind == CKind::kOk              ? CSaved::kSaved
               : m_kind == CKind::kSavedUnsynced ? CSaved::kUnsynced
                                                 : CSaved::kNotSaved;
    }
    CKind kind() const {
        return m_kind;
    }
    bool Is(CKind kind) const {
        return m_kind == kind;
    }
    // The platform's code of a failed system call (of the failed sync for
    // kSavedUnsynced); 0 for the store's own outcomes.
    int systemCode() const {
        return m_systemCode;
    }
    // The outcome in words, as the screens put it in a message's brackets:
    // "the student list is full", "changed by another program", "the
    // student file holds more than 100 records", "the student file ends in
    // part of a record", "not a regular file", "the file is not UTF-8; name
    // its set with --encoding", "the student file changed while it was
    // opened", Detail() for the data folder, "the student file is in use by
    // another program", or SystemText(). Empty for Ok().
    const char* Reason() const;
    // The system's own text for systemCode() ("Not a directory").
    const char* SystemText() const;
    // For kNotYoursAlone, the sentence that names the folder, its owner and
    // its mode; empty otherwise.
    const char* Detail() const {
        return m_detail;
    }

private:
    COutcome(CKind kind, int systemCode) : m_kind(kind), m_systemCode(systemCode) {}

    CKind m_kind;
    int m_systemCode;
    const char* m_detail = "";
};
