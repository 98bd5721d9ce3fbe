#include "store/outcome.h"

#include "store/system_outcome.h"
#include "system/os.h"

const char* COutcome::SystemText() const {
    return os::ErrorText(m_systemCode);
}

COutcome OutcomeOf(const CStatus& status) {
    using K = COutcome::CKind;
    using S = CStatus::CKind;
    const K kind = status.ok()                         ? K::kOk
                   : status.Is(S::kNotRegular)         ? K::kNotRegular
                   : status.Is(S::kChangedWhileOpened) ? K::kChangedWhileOpened
                   : status.Is(S::kNotYoursAlone)      ? K::kNotYoursAlone
                   : status.Is(S::kInUse)              ? K::kInUse
                   : status.Is(S::kLinkRefused)        ? K::kLinkRefused
                   : status.Is(S::kNoFolder)           ? K::kNoFolder
                                                       : K::kSystemError;
    return COutcome::OfSystem(kind, status.systemCode(), kind == K::kNotYoursAlone ? status.Detail() : "");
}

const char* COutcome::Reason() const {
    using K = COutcome::CKind;
    switch (m_kind) {
    case K::kOk:
        return "";
    case K::kFull:
        return "the student list is full";
    case K::kChanged:
        return "changed by another program";
    case K::kTooMany:
        return "the student file holds more than 100 records";
    case K::kPartRecord:
        return "the student file ends in part of a record";
    case K::kNotRegular:
        return "not a regular file";
    case K::kNotUtf8:
        return "the file is not UTF-8; name its set with --encoding";
    case K::kChangedWhileOpened:
        return "the student file changed while it was opened";
    case K::kNotYoursAlone:
        return m_detail;
    case K::kInUse:
        return "the student file is in use by another program";
    case K::kSavedUnsynced:
    case K::kLinkRefused:  // as for any file this user may not open
    case K::kNoFolder:
    case K::kSystemError:
        break;
    }
    return SystemText();
}
