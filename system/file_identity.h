// Which file a name led to, and in what state. Every save makes the student
// file's name lead to another inode, or changes the inode's change time, so
// a file that still matches what was known of it after the last load or save
// is that same file, unchanged since (see os::SameFileState).
#pragma once

#include <sys/stat.h>

#include "system/os.h"

struct CFileIdentity {
    bool known = false;
    struct stat seen = {};

    static CFileIdentity Of(const struct stat& st) {
        return {true, st};
    }

    bool Matches(const struct stat& st) const {
        return known && os::SameFileState(seen, st);
    }
};
