// Windows: the system's handle behind a C runtime descriptor, and how much of
// a buffer one ReadFile or WriteFile takes, for the store and the console
// alike.
#pragma once

#include <io.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace io {

// INVALID_HANDLE_VALUE when `fd` is no open descriptor.
inline HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// ReadFile and WriteFile count in a DWORD; a bigger buffer goes in parts of
// 1 GiB.
inline DWORD ChunkOf(size_t size) {
    constexpr DWORD kMostAtOnce = 1u << 30;
    return size > kMostAtOnce ? kMostAtOnce : static_cast<DWORD>(size);
}

}  // namespace io
