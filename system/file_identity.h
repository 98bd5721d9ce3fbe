// Which file a name led to, and in what state. Every save makes the student
// file's name lead to another file, or changes the file's change time, so
// a file that still matches what was known of it after the last load or save
// is that same file, unchanged since (see CFileInfo::SameState). Where a
// look shows no identity (Windows), nothing ever matches, and every change
// reads the file again.
#pragma once

#include "system/file_info.h"

struct CFileIdentity {
    bool known = false;
    CFileInfo seen;

    static CFileIdentity Of(const CFileInfo& info) {
        return {true, info};
    }

    bool Matches(const CFileInfo& info) const {
        return known && seen.SameState(info);
    }
};
