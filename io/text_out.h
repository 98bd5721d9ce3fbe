// Text for the user on a C stream (help, messages, an export): the
// program's own UTF-8. On a Windows console it goes through the console's
// Unicode call, so every character shows whatever the console's code page;
// to a file or a pipe, and on POSIX, the bytes go as they are.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace io {

// Writes the `size` bytes of `text`, which end on a whole character (a
// console would show a character split between two writes as two
// replacements). False, with errno set, when the stream cannot take them.
bool WriteToStream(FILE* stream, const char* text, size_t size);
bool WriteToStream(FILE* stream, const char* text);  // NUL-ended

// The same for a text made printf style.
bool PrintToStream(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool PrintToStreamV(FILE* stream, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

}  // namespace io
