#include "store/student_file_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/report.h"
#include "store/whole_file.h"
#include "system/system.h"

bool NamesStudentFile(const char* studentFile, FILE* err) {
    if (studentFile[0] != '\0') {
        return true;
    }
    ReportFailure(err, "the student file's path: %s", strerror(ENAMETOOLONG));
    return false;
}

CStudentFileReader::~CStudentFileReader() {
    if (m_fd >= 0) {
        m_fs.CloseReadOnly(m_fd);
    }
}

bool CStudentFileReader::Open(const char* path) {
    const bool locked = m_lock.Hold(path, CMissingFolder::kFail, CLockMode::kShared).ok();
    CStatus status = OpenRegularFile(m_fs, locked ? m_lock.path() : path, &m_fd);
    return status.ok() || status.errnum() == os::kNoSuchFile || Fail(status);
}

bool CStudentFileReader::Next(CStudent* record) {
    if (m_fd < 0 || Failed()) {
        return false;
    }
    ssize_t got = ReadAll(m_fs, m_fd, record, sizeof *record);
    if (got < 0) {
        return Fail(CStatus::SystemError(errno));
    }
    return static_cast<size_t>(got) == sizeof *record;
}

// The seam has no seek; the descriptor it gave is a real one.
bool CStudentFileReader::Rewind() {
    return m_fd < 0 || lseek(m_fd, 0, SEEK_SET) == 0 || Fail(CStatus::SystemError(errno));
}

bool CStudentFileReader::Fail(CStatus status) {
    m_status = status;
    return false;
}
