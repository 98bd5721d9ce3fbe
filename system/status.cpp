#include "system/status.h"

#include "system/os.h"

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
    case kSystemError:
    case kSavedUnsynced:
    case kNoFolder:
        break;
    }
    return os::ErrorText(m_errnum);
}
