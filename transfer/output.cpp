#include "transfer/output.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "io/text_out.h"
#include "text/utf8.h"

void COutput::Write(const char* bytes, size_t size) {
    while (size > 0) {
        if (m_used == sizeof m_buffer) {
            Drain(false);
        }
        const size_t room = sizeof m_buffer - m_used;
        const size_t n = size < room ? size : room;
        memcpy(m_buffer + m_used, bytes, n);
        m_used += n;
        bytes += n;
        size -= n;
    }
}

void COutput::Write(const char* text) {
    Write(text, strlen(text));
}

void COutput::Write(char byte) {
    Write(&byte, 1);
}

void COutput::WriteNumber(int32_t value) {
    char digits[16];  // "-2147483648"
    const int n = snprintf(digits, sizeof digits, "%" PRId32, value);
    Write(digits, static_cast<size_t>(n));
}

int COutput::Finish() {
    Drain(true);
    if (fflush(m_file) != 0) {
        Fail();
    }
    return m_errnum;
}

// The part of a character at the end waits for the rest of it; bytes that
// are no UTF-8 at all go as they are.
void COutput::Drain(bool all) {
    size_t whole = all ? m_used : utf8::CutLength(m_buffer, m_used);
    whole = whole != 0 ? whole : m_used;
    if (!io::WriteToStream(m_file, m_buffer, whole)) {
        Fail();
    }
    memmove(m_buffer, m_buffer + whole, m_used - whole);
    m_used -= whole;
}

// Keeps the first reason; a stream with no errno to give (it should always
// have one) still counts as failed.
void COutput::Fail() {
    if (m_errnum == 0) {
        m_errnum = errno != 0 ? errno : EIO;
    }
}
