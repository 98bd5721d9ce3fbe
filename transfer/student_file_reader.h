// Reads a student file record by record, every whole record there is, even
// past the 100 the store's table holds: nothing in a file that another tool
// filled is out of reach. The file is only ever read.
#pragma once

#include "records/students.h"

class CStudentFileReader {
public:
    CStudentFileReader() : m_fd(-1), m_errnum(0) {}
    ~CStudentFileReader();
    CStudentFileReader(const CStudentFileReader&) = delete;
    CStudentFileReader& operator=(const CStudentFileReader&) = delete;

    // Opens the file at `path` as it is named. A missing file is no error:
    // it holds no records. Opening never blocks, so a FIFO in the file's
    // place is refused rather than waited on, as is anything that is not a
    // regular file. False, with Reason(), when the file cannot be read.
    bool Open(const char* path);

    // The next whole record, in file order. False at the end (a trailing
    // part record is dropped) and on a read error, which Reason() tells.
    bool Next(CStudent* record);

    // Back to the first record.
    bool Rewind();

    // Whether the file could not be opened or read, and why; "" while it could.
    bool Failed() const {
        return m_errnum != 0;
    }
    const char* Reason() const;

private:
    bool Fail(int errnum);

    int m_fd;
    int m_errnum;  // kNotRegular for a file that is not a regular one
};
