// The one check of an snprintf's result: a text cut short to fit is never
// used, as a cut path could name some other file.
#pragma once

#include <cstddef>

namespace io {

// Whether an snprintf into `size` bytes that returned `n` wrote its whole
// text and the NUL.
inline bool Fits(int n, size_t size) {
    return n >= 0 && static_cast<size_t>(n) < size;
}

}  // namespace io
