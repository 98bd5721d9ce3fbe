// Paths are UTF-8 inside the program; the Windows calls take UTF-16.
#pragma once

#include <cstddef>

#include "system/os.h"

namespace os {

// The UTF-16 form of the UTF-8 `path`, or false (with the system's error
// code set, GetLastError) when it is no valid UTF-8 or does not fit. A path
// too long for the plain form (MAX_PATH) comes in the \\?\ form, absolute,
// so it works whether or not the system allows long paths.
bool WidePath(const char* path, wchar_t* out, size_t outSize);

// The UTF-8 form of the UTF-16 `text`; false when it does not fit.
bool NarrowText(const wchar_t* text, char* out, size_t outSize);

// Room for the longest path the program takes, in UTF-16 units: the long
// form's own limit, as kMaxPath is (a path has no more UTF-16 units than
// UTF-8 bytes). A buffer of it is 64 KiB; the deepest call chain that holds
// them (three, in a rename) stays under half of Windows' 1 MiB stack.
inline constexpr size_t kWidePathSize = kMaxPath;

}  // namespace os
