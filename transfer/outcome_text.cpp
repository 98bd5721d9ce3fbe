/*
 * Picks the reason text that import and export put after a name in a failure message; nothing is
 * printed here.
 */
#include "transfer/outcome_text.h"

#include <cerrno>
#include <cstring>

const char* DescribeForCommand(const COutcome& outcome) {
    switch (outcome.kind()) {
    case COutcome::CKind::kInUse:
        return "in use by another program";
    case COutcome::CKind::kLinkRefused:
        return "not following a link that another user owns in a shared folder";
    case COutcome::CKind::kNotUtf8:
        return "the student file is not UTF-8; name its character set with --encoding";
    default:
        // A kind without a case above gets the store's own words.
        return outcome.Reason();
    }
}

const char* UnfitPathReason(const char* studentFile) {
    // A later strerror call may overwrite this text.
    return studentFile[0] == '\0' ? strerror(ENAMETOOLONG) : nullptr;
}

const char* DescribeUnread(const CStudentFileReader& file) {
    // Tested first, as DescribeForCommand has no case that names the folder.
    return file.outcome().Is(COutcome::CKind::kNoFolder) ? file.FolderReason()
                                                         : DescribeForCommand(file.outcome());
}
