/*
 * Turns the system layer's status into the store's outcome, and an outcome into the words a
 * message shows. OutcomeOf picks the kind and carries the system code along; Reason later answers
 * with a fixed sentence, the stored detail or the system's text for that code. An outcome holds
 * only a pointer to its detail, and the folder sentence lives in one buffer per thread, so the
 * next such sentence on that thread overwrites it.
 */
#include "store/outcome.h"

#include <cstddef>
#include <cstdio>

#include "store/system_outcome.h"
#include "system/os.h"

namespace {

// The sentence of this thread's last data folder not the user's alone,
// which an outcome names but has no room for.
constexpr size_t kNotYoursAloneSize = sizeof(CFolderFound::dir) + sizeof(CFolderFound::owner) + 64;
thread_local char
    t_notYoursAlone[kNotYoursAloneSize];  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// The result points into the thread's buffer: use or copy it before the next call, and before the
// thread ends.
const char* SayNotYoursAlone(const CFolderFound& found) {
    (void)snprintf(t_notYoursAlone, sizeof t_notYoursAlone,
                   "the data folder %s is not yours alone (owner %s, mode %04o)", found.dir, found.owner,
                   found.mode);
    return t_notYoursAlone;
}

}  // namespace

const char* COutcome::SystemText() const {
    return os::ErrorText(m_systemCode);
}

COutcome OutcomeOf(const CStatus& status) {
    using K = COutcome::CKind;
    using S = CStatus::CKind;
    // A status that matches no test here becomes kSystemError, so a new CStatus kind needs its own
    // arm to keep its meaning.
    const K kind = status.ok()                         ? K::kOk
                   : status.Is(S::kNotRegular)         ? K::kNotRegular
                   : status.Is(S::kChangedWhileOpened) ? K::kChangedWhileOpened
                   : status.Is(S::kNotYoursAlone)      ? K::kNotYoursAlone
                   : status.Is(S::kInUse)              ? K::kInUse
                   : status.Is(S::kLinkRefused)        ? K::kLinkRefused
                   : status.Is(S::kNoFolder)           ? K::kNoFolder
                                                       : K::kSystemError;
    const CFolderFound* found = status.FolderFound();
    // The detail depends on the folder found, not on the kind; without one it is empty.
    return COutcome::OfSystem(kind, status.systemCode(), found != nullptr ? SayNotYoursAlone(*found) : "");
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
    // These kinds leave the switch for the system's text; for kSavedUnsynced that describes the
    // failed folder sync.
    case K::kSavedUnsynced:
    case K::kLinkRefused:  // as for any file this user may not open
    case K::kNoFolder:
    case K::kSystemError:
        break;
    }
    return SystemText();
}
