// The student record store: one fixed table of 100 records, kept equal to the
// student file. The store never touches the console.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "lock_terms/lock_terms.h"
#include "store/in_place.h"
#include "store/outcome.h"

// The system's side of the store, which only the store's .cpp files see
// whole.
class CFileCalls;
class CFileLock;
class CFileSystem;
class CStatus;
struct CFileInfo;

// One student record. Its layout is the same in memory and in the student
// file: 132 bytes, no gaps, the age little-endian.
struct CStudent {
    char name[64];  // NUL-ended, at most 63 bytes
    int32_t age;
    char dept[64];  // NUL-ended, at most 63 bytes
};

static_assert(sizeof(CStudent) == 132, "a student record is 132 bytes");
static_assert(offsetof(CStudent, name) == 0);
static_assert(offsetof(CStudent, age) == 64);
static_assert(offsetof(CStudent, dept) == 68);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the record is stored as it lies in memory, so the age must be little-endian");

class CStudents {
public:
    static constexpr int16_t kCapacity = 100;
    // The longest path the store takes, in bytes with its NUL: the system's
    // own limit (os::kMaxPath, which students.cpp checks it against).
#ifdef _WIN32
    static constexpr size_t kPathSize = 32768;
#else
    static constexpr size_t kPathSize = PATH_MAX;
#endif
    // The room kept for the seam (CFileSystem) held in place: its spare
    // file's path and name, and a little more.
    static constexpr size_t kFileSystemSize = 2 * kPathSize + 256;

    // A name of the form "c:\NAME" is mapped to NAME in the program's data
    // folder (see system/data_path.h); any other name is used as it is.
    // The file is not touched. `calls` are the system calls that the store's
    // seam to the file system makes; the default is the real ones.
    explicit CStudents(const char* filename);
    CStudents(const char* filename, CFileCalls& calls);
    ~CStudents();
    CStudents(const CStudents&) = delete;
    CStudents& operator=(const CStudents&) = delete;

    // From now on the student file is `path` itself, with no mapping, and a
    // save makes no folder for it: a save into a folder that does not exist
    // fails. For a path the user names. Returns false, leaving the name
    // empty so that every load and save fails, when `path` does not fit.
    bool UseFileAsGiven(const char* path);

    // How every load and change waits for the lock that another copy of the
    // program holds, and whom it tells: by default it tells nobody, shows
    // nothing, and gives up after 10 s (see CLockWait).
    void SetLockWait(const CLockWait& wait) {
        m_lockWait = wait;
    }

    // Whether the texts handed to the changes are UTF-8 (the default), as
    // they are when no character set is named for the file. While they are,
    // a change that would add a text that is not ASCII to a file whose texts
    // are not all UTF-8 (a file from a machine of another set) is refused
    // with kNotUtf8, so the file never holds two sets. ASCII is the same
    // in every set and goes in; a delete, and a replace of every record,
    // leave nothing to mix with.
    void SetTextsInUtf8(bool utf8) {
        m_textsInUtf8 = utf8;
    }

    // Whether every text of the table, up to its NUL or its field's end, is
    // well-formed UTF-8.
    bool TextsAreUtf8() const;

    // Replaces the table by the file's records (at most 100; a trailing part
    // record is dropped) and returns how many were loaded. A file of more
    // than 100 records loads its first 100. Returns 0 and leaves the table
    // and the count exactly as they were when the file cannot be read whole,
    // is not there, or is not a regular file.
    int16_t ReadRecords();

    // What the last ReadRecords found: Ok() for a file read whole or none
    // there yet (no records); kTooMany; kPartRecord when the file ends in
    // part of a record, which the next change drops; or why the file could
    // not be read. Ok() before the first.
    COutcome LastReadStatus() const {
        return m_lastRead;
    }

    // Replaces the student file by the whole table as it stands, under the
    // lock, atomically: afterwards the file holds either the old contents or
    // the new ones, never a mix. The changes below are the way to change the
    // file without losing what another copy of the program saved.
    COutcome WriteRecords();

    // Every change below is made to what the file holds now: under the lock
    // that every copy takes, the file is read again into the table, the
    // change is applied to that, and the table is saved at once; a failed
    // save undoes the change in memory too, so the table always equals the
    // file. Nothing is saved when the file cannot be read whole (as for
    // ReadRecords), holds more than 100 records (kTooMany), may not be
    // written by this user (EACCES), is reached through a link not followed
    // (kLinkRefused), or stays locked past the wait (kInUse); the table then
    // stays as it was, or holds the file's first 100 records. A change has
    // three ends, which saved() tells apart (see COutcome).
    //
    // Texts longer than 63 bytes are cut back to the last whole UTF-8
    // character within 63 bytes; they may be the store's own fields.
    COutcome AddRecord(const char* name, int16_t age, const char* dept);  // kFull at 100
    // `pos` is 0-based and names a record of the table as it was last
    // loaded, in 0 .. m_nMaxStudents - 1 (EINVAL otherwise). The change goes
    // ahead only if the file still holds, at `pos`, the same 132 bytes as
    // the table did; otherwise the status is kChanged.
    COutcome EditRecord(int16_t pos, const char* name, int16_t age, const char* dept);
    COutcome DeleteRecord(int16_t pos);
    // Adds `count` whole records, byte for byte, after those the file holds
    // now; kFull when they would not all fit, and then none is added.
    COutcome AppendRecords(const CStudent* records, int16_t count);
    // Puts `count` whole records, byte for byte, in the place of all that
    // the file holds now; kFull when there are more than 100. The records
    // handed to either may not lie in the store's own table.
    COutcome ReplaceRecords(const CStudent* records, int16_t count);

    // Whether the program's own data folder, where the file is when no path
    // was named for it, was this user's alone at the last ReadRecords (see
    // CheckDataFolder): every change fails with kNotYoursAlone while it is
    // not. Ok() for a file named as given, and before the first load.
    COutcome DataFolderStatus() const {
        return m_dataFolder;
    }

    // What a change does when the file's folder is missing: make it (the
    // program's own data folder) or fail (a file named as given); until
    // then, a read finds no file, or a path that is wrong.
    CMissingFolder MissingFolder() const {
        return m_missingFolder;
    }

    // Removes the spare file beside the student file that the saves keep,
    // when there is one: for the program's end, when no change is under
    // way. The destructor removes it too, for a store that goes without.
    void RemoveSpareFile();

    // Open to the screens for reading; only the operations above write them.
    char m_fileName[kPathSize];
    int16_t m_nMaxStudents;  // records held now, 0 to 100
    CStudent m_studList[kCapacity];

private:
    // Reads the locked file into m_scratch: Ok() with the records counted
    // in `*count` (the first 100, and `*tooMany` set, when it holds more),
    // else the reason it cannot be read. `*read` (when given) gets the look
    // at the file when it was read whole, and `*partRecord` whether the file
    // ends in part of a record.
    CStatus Load(const CFileLock& file, int16_t* count, bool* tooMany, CFileInfo* read = nullptr,
                 bool* partRecord = nullptr);
    // The first `count` records of m_scratch become the table.
    void TakeLoaded(int16_t count);
    template <typename Apply>
    COutcome ChangeFile(Apply apply);
    // Ok(), or kNotUtf8 when adding `records` to the table as loaded would
    // mix two sets (see SetTextsInUtf8).
    COutcome CheckSameSet(const CStudent* records, int16_t count) const;

    CInPlace<CFileSystem, kFileSystemSize> m_files;  // every load and save of the file goes through it
    CMissingFolder m_missingFolder;
    CLockWait m_lockWait;
    bool m_textsInUtf8;  // see SetTextsInUtf8
    // The student file as the table last equalled it, after a load or a
    // save: a change that finds it so under the lock need not read it again.
    CInPlace<CFileInfo, 128> m_tableIs;
    COutcome m_lastRead;    // see LastReadStatus
    COutcome m_dataFolder;  // see DataFolderStatus
    // A load reads into this first, so a failed one leaves the table as it
    // was; during a change it keeps the table as it was read, to put back
    // when the save fails. One slot more than the table, to see a 101st
    // record.
    CStudent m_scratch[kCapacity + 1];
};

// The program's data folder, where a name of the form "c:\NAME" leads, in
// words for --help (see system/data_path.h).
const char* DataFolderInWords();
