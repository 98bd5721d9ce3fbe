// Reads a student file record by record, every whole record there is, even
// past the 100 the store's table holds: nothing in a file that another tool
// filled is out of reach. The file is only ever read, through the store's
// seam to the file system.
#pragma once

#include <cstdio>

#include "store/students.h"
#include "system/system.h"

// Whether `studentFile`, the store's name of its file, names one: the store
// leaves it empty when the path did not fit. If not, says so on `err`
// before anything is read.
bool NamesStudentFile(const char* studentFile, FILE* err);

class CStudentFileReader {
public:
    explicit CStudentFileReader(CFileSystem& fs = CFileSystem::Default())
        : m_fs(fs), m_lock(fs), m_fd(-1), m_status(CStatus::Ok()) {}
    ~CStudentFileReader();
    CStudentFileReader(const CStudentFileReader&) = delete;
    CStudentFileReader& operator=(const CStudentFileReader&) = delete;

    // Opens the file at `path` as it is named, as the store does: never
    // blocking, and only a regular file. A missing file is no error: it
    // holds no records. False, with Reason(), when the file cannot be read.
    // Until the reader goes it holds the folder's lock shared, as the
    // store's loads do, so no copy of the program overwrites what it reads
    // (where the lock cannot be had, it reads without).
    bool Open(const char* path);

    // The next whole record, in file order. False at the end (a trailing
    // part record is dropped) and on a read error.
    bool Next(CStudent* record);

    // Back to the first record.
    bool Rewind();

    // Whether the file could not be opened or read, and why.
    bool Failed() const {
        return !m_status.ok();
    }
    const char* Reason() const {
        return m_status.Reason();
    }

private:
    bool Fail(CStatus status);

    CFileSystem& m_fs;
    CFileLock m_lock;
    int m_fd;  // -1 when there is no file
    CStatus m_status;
};
