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
    return CStatus(CKind::kNotYoursAlone, 0);
}

CStatus CStatus::LinkRefused() {
    return CStatus(CKind::kLinkRefused, os::kNoAccess);
}

const char* CStatus::SystemText() const {
    return os::ErrorText(m_systemCode);
}

const char* CStatus::Detail() const {
    return m_kind == CKind::kNotYoursAlone ? t_notYoursAlone : "";
}
