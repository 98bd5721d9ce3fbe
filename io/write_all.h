// Writing a whole buffer through a call that may take only part of it. The
// store writes through its system calls, which give their own error codes,
// and the console straight to the terminal, with errno; both give up the
// same way through this one loop.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace io {

// Writes all `size` bytes of `data` with `write(bytes, count, &taken)`,
// which returns 0 having set how many bytes it took, or the error code of
// its failure. Goes on after a signal (a failure with code `interrupted`)
// and after a partial write. Returns 0 once every byte went; else the code
// of the write that failed, or `noProgress` when a write takes nothing and
// gives no reason, since asking again would only spin.
template <typename Write>
int WriteAllThroughCodedCall(Write write, const char* data, size_t size, int interrupted, int noProgress) {
    while (size > 0) {
        size_t taken = 0;
        const int code = write(data, size, &taken);
        if (code == interrupted) {
            continue;
        }
        if (code != 0) {
            return code;
        }
        if (taken == 0) {
            return noProgress;
        }
        data += taken;
        size -= taken;
    }
    return 0;
}

// The same with a call of write(2)'s contract: `write(bytes, count)` returns
// how many bytes it took, or -1 with errno set. Returns true once every byte
// went; false with errno set when a write fails, or with errno `noProgress`
// (EIO) when a write takes nothing and gives no reason.
template <typename Write>
bool WriteAllThroughErrnoCall(Write write, const char* data, size_t size, int interrupted = EINTR,
                              int noProgress = EIO) {
    const auto coded = [&write, noProgress](const char* bytes, size_t count, size_t* taken) {
        const ssize_t n = write(bytes, count);
        if (n < 0) {
            return errno != 0 ? errno : noProgress;
        }
        *taken = static_cast<size_t>(n);
        return 0;
    };
    const int code = WriteAllThroughCodedCall(coded, data, size, interrupted, noProgress);
    if (code != 0) {
        errno = code;
    }
    return code == 0;
}

}  // namespace io
