// Writing a whole buffer through a call with write(2)'s contract. The store
// writes through its file-system seam and the console straight to the
// terminal; both give up the same way through this one loop.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace io {

// Writes all `size` bytes of `data` with `write(bytes, count)`, which returns
// how many bytes it took, or -1 with errno set. Goes on after a signal
// (`interrupted`, EINTR) and after a partial write. Returns true once every
// byte went; false with errno set when a write fails, or with errno
// `noProgress` (EIO) when a write takes nothing and gives no reason, since
// asking again would only spin. A write whose errno holds other codes (the
// store's seam on Windows) names its own two.
template <typename Write>
bool WriteAll(Write write, const char* data, size_t size, int interrupted = EINTR, int noProgress = EIO) {
    while (size > 0) {
        const ssize_t n = write(data, size);
        if (n < 0 && errno == interrupted) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            errno = noProgress;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace io
