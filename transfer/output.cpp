#include "transfer/output.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

void COutput::Write(const char* bytes, size_t size) {
    if (size != 0 && fwrite(bytes, 1, size, m_file) != size) {
        Fail();
    }
}

void COutput::Write(const char* text) {
    Write(text, strlen(text));
}

void COutput::Write(char byte) {
    if (putc(byte, m_file) == EOF) {
        Fail();
    }
}

void COutput::WriteNumber(int32_t value) {
    if (fprintf(m_file, "%" PRId32, value) < 0) {
        Fail();
    }
}

int COutput::Finish() {
    if (fflush(m_file) != 0) {
        Fail();
    }
    return m_errnum;
}

// Keeps the first reason; a stream with no errno to give (it should always
// have one) still counts as failed.
void COutput::Fail() {
    if (m_errnum == 0) {
        m_errnum = errno != 0 ? errno : EIO;
    }
}
