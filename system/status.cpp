#include "system/status.h"

#include <cstdio>

#include "system/os.h"

namespace {

// What the last NotYoursAlone() of this thread found, which a status has no
// room for.
thread_local CFolderFound t_notYoursAlone;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

CStatus CStatus::NotYoursAlone(const char* dir, os::CUserId owner, unsigned mode) {
    (void)snprintf(t_notYoursAlone.dir, sizeof t_notYoursAlone.dir, "%s", dir);
    os::OwnerName(owner, t_notYoursAlone.owner, sizeof t_notYoursAlone.owner);
    t_notYoursAlone.mode = mode;
    return CStatus(CKind::kNotYoursAlone, 0);
}

CStatus CStatus::LinkRefused() {
    return CStatus(CKind::kLinkRefused, os::kNoAccess);
}

const char* CStatus::SystemText() const {
    return os::ErrorText(m_systemCode);
}

const CFolderFound* CStatus::FolderFound() const {
    return m_kind == CKind::kNotYoursAlone ? &t_notYoursAlone : nullptr;
}
