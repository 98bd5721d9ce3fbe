// The spare file: a second file beside the student file, kept for as long
// as the program runs, which a save overwrites with the new table and then
// swaps in for the old file. Against a new temporary file each time, this
// spares every save the allocation of a new file and the freeing of the old
// one's blocks, and leaves it its two ordered flushes: the new bytes before
// the names switch, the switch before the save counts as done.
#pragma once

#include <cstddef>

#include "system/file_calls.h"
#include "system/file_info.h"
#include "system/file_lock.h"
#include "system/os.h"
#include "system/status.h"

class CSpareFile {
public:
    static constexpr size_t kPathSize = os::kMaxPath + 16;  // room for ".NAME.spare"

    // The spare of a store whose calls are `calls`.
    explicit CSpareFile(CFileCalls& calls) : m_calls(calls) {}
    // Removes the spare, as Remove does.
    ~CSpareFile();
    CSpareFile(const CSpareFile&) = delete;
    CSpareFile& operator=(const CSpareFile&) = delete;

    enum class Outcome {
        kSaved,
        kFailed,   // the file is as it was, unless *replaced says otherwise
        kUnusable  // nothing was changed: take the full path
    };

    // Saves `size` bytes of `data` as the locked regular file, whose look is
    // `now` (nullptr when there is none), through the spare ".NAME.spare"
    // beside it (beside the file that symbolic links lead to): the spare,
    // locked, is overwritten with the table and flushed, the two names are
    // swapped in one step, and the folder is synced (the steps and their
    // reasons are in spare_file.cpp). A failed folder sync swaps the names
    // back, so that the file is the old one on the disk too.
    // kUnusable when this store set up no spare, when it is gone or odd,
    // when there is no student file or this user may not write it (the full
    // path then says why), and when the file system cannot swap two names
    // (after which the spare is never tried again). Any failure drops the
    // spare (its bytes are not to be trusted, nor a failed fsync retried),
    // so the next save takes the full path and sets up a new one.
    // `*replaced` says whether the new table is the student file after all,
    // or may be after a power cut (a swap back whose flush failed too).
    Outcome Save(CFileLock& file, const CFileInfo* now, const void* data, size_t size, CStatus* status,
                 bool* replaced);

    // After a save by the full path, whose file's look is `saved`: makes a
    // new empty spare beside the file for the next save, with the file's
    // owner, group and mode, removing a leftover one first. Best effort:
    // without a spare, the next save takes the full path again.
    void SetUp(const CFileLock& file, const CFileInfo& saved);

    // Removes the spare, when this store made one, by its path (the lock,
    // and its folder, are gone by then), and hands it back from the ending
    // signal's removal: for the program's end, when no save is under way.
    // The next save, should one come, takes the full path and sets up a new
    // spare.
    void Remove();

private:
    bool NameFor(const CFileLock& file);
    void Drop(const CFileLock& file);

    CFileCalls& m_calls;
    char m_path[kPathSize] = {};                 // for its removal at the end, when no lock is held
    char m_name[kPathSize] = {};                 // its name in the folder the lock opened
    bool m_made = false;                         // set once this store has made a spare
    bool m_ready = false;                        // set up, and its last swap made durable
    bool m_noExchange = !os::kCanExchangeNames;  // the system cannot swap two names here
    CFileInfo m_left;                            // the spare as this store's last save left it
};
