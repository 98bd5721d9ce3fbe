// The store's outcomes in the command line's words, as a message gives them
// after the student file's path.
#pragma once

#include "store/store.h"

// COutcome::Reason(), but "in use by another program", "not following a link
// that another user owns in a shared folder" and "the student file is not
// UTF-8; name its character set with --encoding".
const char* DescribeForCommand(const COutcome& outcome);

// Why `studentFile`, the store's name of its file, names none: the store
// leaves it empty when the path did not fit. Null when it names one. A
// message gives the reason after kUnfitPathName.
const char* UnfitPathReason(const char* studentFile);
inline constexpr char kUnfitPathName[] = "the student file's path";

// Why `file` could not be opened or read, in these words; a missing folder
// is named ("FOLDER: REASON").
const char* DescribeUnread(const CStudentFileReader& file);
