// Which file a name led to, and in what state: its device, inode, size and
// change time. Every save makes the student file's name lead to another
// inode, or changes the inode's change time, so a file that still matches
// what was known of it after the last load or save is that same file,
// unchanged since.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

struct CFileIdentity {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec ctime = {};

    static CFileIdentity Of(const struct stat& st) {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_ctim};
    }

    bool Matches(const struct stat& st) const {
        return known && st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
               st.st_ctim.tv_sec == ctime.tv_sec && st.st_ctim.tv_nsec == ctime.tv_nsec;
    }
};
