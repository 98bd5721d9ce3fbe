// Paths are UTF-8 inside the program; the Windows calls take UTF-16.
#pragma once

#include <cstddef>

namespace os {

// The UTF-16 form of the UTF-8 `path`, or false (with the system's error
// code set, GetLastError) when it is no valid UTF-8 or does not fit.
bool WidePath(const char* path, wchar_t* out, size_t outSize);

// The UTF-8 form of the UTF-16 `text`; false when it does not fit.
bool NarrowText(const wchar_t* text, char* out, size_t outSize);

// Room for the longest path the program uses, in UTF-16 units.
inline constexpr size_t kWidePathSize = 1024;

}  // namespace os
