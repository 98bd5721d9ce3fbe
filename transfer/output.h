// A stream written in many small pieces, whose first failure is kept to be
// reported once at the end: a full disk often shows only at the last flush.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class COutput {
public:
    explicit COutput(FILE* file) : m_file(file), m_errnum(0) {}

    void Write(const char* bytes, size_t size);
    void Write(const char* text);  // NUL-ended
    void Write(char byte);
    void WriteNumber(int32_t value);  // in decimal

    // Flushes the stream; returns 0 when everything reached it, else the
    // errno of the first write that failed.
    int Finish();

private:
    void Fail();

    FILE* m_file;
    int m_errnum;
};
