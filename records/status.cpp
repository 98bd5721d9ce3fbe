/*
 * Gives fixed texts, or strerror's, which a later strerror call may overwrite.
 */
#include "records/status.h"

#include <cstring>

const char* CStatus::Reason() const {
    switch (m_code) {
    case kOk:
        return "";
    case kFull:
        return "The student list is full";
    case kSystemError:
        break;
    }
    return strerror(m_errnum);
}
