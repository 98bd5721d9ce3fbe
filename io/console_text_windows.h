// Windows: UTF-8 written to a console as UTF-16 with WriteConsoleW, for the
// console's screens and the command line's text alike.
#pragma once

#include <windows.h>

#include <cstddef>

namespace io {

// Writes the `size` bytes of UTF-8 `text` to the console `h`, any length;
// bytes that are no UTF-8 show as the replacement character. False when
// the console takes nothing.
bool WriteConsoleUtf8(HANDLE h, const char* text, size_t size);

}  // namespace io
