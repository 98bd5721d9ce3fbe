/*
 * Reads raw bytes straight into CStudent objects, so the file must hold the struct's exact layout.
 * Open comes first; Next and Rewind then share its descriptor and offset. A missing file leaves
 * the descriptor at -1, which Next takes as the end and Rewind as success.
 */
#include "transfer/student_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// No errno means "not a regular file", so it gets a value of its own.
constexpr int kNotRegular = -1;

}  // namespace

CStudentFileReader::~CStudentFileReader() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool CStudentFileReader::Open(const char* path) {
    m_fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        return errno == ENOENT || Fail(errno);
    }
    struct stat st;
    if (fstat(m_fd, &st) != 0) {
        return Fail(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return Fail(kNotRegular);
    }
    return true;
}

bool CStudentFileReader::Next(CStudent* record) {
    // A failure sticks: Rewind does not clear it, so later calls stay false.
    if (m_fd < 0 || m_errnum != 0) {
        return false;
    }
    auto* bytes = reinterpret_cast<char*>(record);
    size_t got = 0;
    while (got < sizeof *record) {
        ssize_t n = read(m_fd, bytes + got, sizeof *record - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Fail(errno);
        }
        // A part record may already have overwritten the start of *record; use it only after true.
        if (n == 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

bool CStudentFileReader::Rewind() {
    return m_fd < 0 || lseek(m_fd, 0, SEEK_SET) == 0 || Fail(errno);
}

const char* CStudentFileReader::Reason() const {
    if (m_errnum == kNotRegular) {
        return "not a regular file";
    }
    return m_errnum != 0 ? strerror(m_errnum) : "";
}

// Always false, so callers can return it directly.
bool CStudentFileReader::Fail(int errnum) {
    m_errnum = errnum;
    return false;
}
