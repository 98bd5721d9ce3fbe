// What a look at a file shows, in the same terms on every system: the
// system calls (system/file_calls.h) fill it from their own kind of look.
#pragma once

#include <cstdint>

#include "system/os.h"

struct CFileInfo {
    enum class CKind {
        kRegular,
        kFolder,
        kLink,  // a symbolic link, seen by a look that does not follow it
        kOther  // a FIFO, a device, a socket
    };
    CKind kind = CKind::kOther;
    uint64_t size = 0;
    uint64_t links = 1;  // how many names the file has
    // The POSIX permission bits (07777), with the sticky bit; where the
    // system has none (Windows), 0600, or 0400 for a read-only file.
    unsigned access = 0;
    os::CUserId owner = 0;  // 0 where the system has no such numbers (Windows)
    os::CGroupId group = 0;
    // Which file it is and in what state: its device and inode, and when
    // its status last changed (seconds and nanoseconds). `identified` says
    // whether the look gave them; a Windows look by name gives none.
    bool identified = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    bool IsRegular() const {
        return kind == CKind::kRegular;
    }
    bool IsFolder() const {
        return kind == CKind::kFolder;
    }
    bool IsLink() const {
        return kind == CKind::kLink;
    }
    // The same file as `other`, whatever its state.
    bool SameFile(const CFileInfo& other) const {
        return identified && other.identified && device == other.device && inode == other.inode;
    }
    // The same file in the same state: the same size and change time too.
    // Every save makes the student file's name lead to another file, or
    // changes the file's change time, so a file that is still as a load or
    // a save last saw it is that same file, unchanged since. A look that
    // gave no identity (none taken yet; a look by name on Windows) matches
    // nothing, and the file is read again.
    bool SameState(const CFileInfo& other) const {
        return SameFile(other) && size == other.size && changedSeconds == other.changedSeconds &&
               changedNanoseconds == other.changedNanoseconds;
    }
};
