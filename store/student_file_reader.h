// Reads a student file record by record, every whole record there is, even
// past the 100 the store's table holds: nothing in a file that another tool
// filled is out of reach. The file is only ever read, through the store's
// seam to the file system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>

#include "lock_terms/lock_terms.h"
#include "store/in_place.h"
#include "store/outcome.h"
#include "store/students.h"

class CStudentFileReader {
public:
    // `calls` are the system calls the file is read through; the default is
    // the real ones.
    CStudentFileReader();
    explicit CStudentFileReader(CFileCalls& calls);
    ~CStudentFileReader();
    CStudentFileReader(const CStudentFileReader&) = delete;
    CStudentFileReader& operator=(const CStudentFileReader&) = delete;

    // Opens the file at `path` as it is named, as the store does: never
    // blocking, and only a regular file. A missing file is no error: it
    // holds no records; a missing folder is one, unless `missingFolder`
    // says the store makes it at its first change. False, with outcome()
    // saying why, when the file cannot be read.
    //
    // The file is read whole here, under the student file's lock taken
    // shared as the store's loads take it (waiting as SetLockWait says), so
    // no copy of the program overwrites what it reads; the lock goes before
    // Open returns, so however slowly the records are taken afterwards, no
    // other copy waits for them. The records past the table's 100 go to a
    // temporary file; where none can be had, they are read from the file
    // itself, and the lock is kept until the reader goes. Where the lock
    // cannot be had, the file is not read, and outcome() says why.
    bool Open(const char* path, CMissingFolder missingFolder = CMissingFolder::kFail);

    // How Open waits for a lock that another copy holds (see CLockWait).
    void SetLockWait(const CLockWait& wait) {
        m_wait = wait;
    }

    // The next whole record, in file order. False at the end (a trailing
    // part record is dropped) and on a read error.
    bool Next(CStudent* record);

    // Back to the first record.
    bool Rewind();

    // Whether the file could not be opened or read, and why; for a missing
    // folder, FolderReason() names it ("FOLDER: REASON").
    bool Failed() const;
    COutcome outcome() const;
    // The room for FolderReason(): a path, ": " and the system's text.
    static constexpr size_t kFolderReasonSize = CStudents::kPathSize + 520;
    const char* FolderReason() const {
        return m_folderReason;
    }

private:
    // Where the records past the held ones are read from.
    enum class CRest {
        kNone,
        kCopy,  // the temporary file
        kFile   // the student file, still open and locked
    };
    void ReadWhole();
    bool ReadFromFile(CStudent* record, bool* got);
    bool Fail(CStatus status);

    static constexpr size_t kHeld = CStudents::kCapacity;

    CInPlace<CFileSystem, CStudents::kFileSystemSize> m_files;
    CInPlace<std::optional<CFileLock>, 3 * CStudents::kPathSize + 256> m_lock;  // three paths of the file
    CLockWait m_wait;
    int m_fd;  // the student file while it is read; -1 when there is none
    CStudent m_held[kHeld] = {};
    size_t m_heldCount = 0;
    size_t m_next = 0;  // in m_held, then in the rest
    CRest m_rest = CRest::kNone;
    FILE* m_copy;
    CInPlace<CStatus, 16> m_status;
    char m_folderReason[kFolderReasonSize] = {};
};
