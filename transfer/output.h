// A stream written in many small pieces, whose first failure is kept to be
// reported once at the end: a full disk often shows only at the last flush.
// The pieces are gathered and go out in runs of whole characters, as a
// Windows console needs them: a quoted field goes a byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class COutput {
public:
    explicit COutput(FILE* file) : m_file(file), m_errnum(0), m_used(0) {}

    void Write(const char* bytes, size_t size);
    void Write(const char* text);  // NUL-ended
    void Write(char byte);
    void WriteNumber(int32_t value);  // in decimal

    // Writes what is gathered and flushes the stream; returns 0 when
    // everything reached it, else the errno of the first write that failed.
    int Finish();

private:
    // Writes the gathered bytes up to the last whole character, or all.
    void Drain(bool all);
    void Fail();

    FILE* m_file;
    int m_errnum;
    size_t m_used;
    char m_buffer[4096];
};
