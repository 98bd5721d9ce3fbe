#include "system/status.h"

#include <cstdio>

#include "system/os.h"

namespace {

// The sentence of the last NotYoursAlone() of this thread: it names the
// folder, its owner and its mode, which a status has no room for.
thread_local char
    t_notYoursAlone[os::kMaxPath + 96];  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

CStatus CStatus::NotYoursAlone(const char* reason) {
    (void)snprintf(t_notYoursAlone, sizeof t_notYoursAlone, "%s", reason);
    return CStatus(kNotYoursAlone, 0);
}

CStatus CStatus::LinkRefused() {
    return CStatus(kLinkRefused, os::kNoAccess);
}

const char* CStatus::Reason() const {
    switch (m_code) {
    case kOk:
        return "";
    case kFull:
        return "the student list is full";
    case kChanged:
        return "changed by another program";
    case kTooMany:
        return "the student file holds more than 100 records";
    case kPartRecord:
        return "the student file ends in part of a record";
    case kNotRegular:
        return "not a regular file";
    case kNotUtf8:
        return "the file is not UTF-8; name its set with --encoding";
    case kChangedWhileOpened:
        return "the student file changed while it was opened";
    case kNotYoursAlone:
        return t_notYoursAlone;
    case kInUse:
        return "the student file is in use by another program";
    case kLinkRefused:
    case kSystemError:
    case kSavedUnsynced:
    case kNoFolder:
        break;
    }
    return os::ErrorText(m_systemCode);
}

const char* CStatus::CommandReason() const {
    switch (m_code) {
    case kInUse:
        return "in use by another program";
    case kLinkRefused:
        return "not following a link that another user owns in a shared folder";
    case kNotUtf8:
        return "the student file is not UTF-8; name its character set with --encoding";
    default:
        return Reason();
    }
}
