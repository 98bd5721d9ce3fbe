#include <cstring>

#include "io/text_out.h"

namespace io {

bool WriteToStream(FILE* stream, const char* text) {
    return WriteToStream(stream, text, strlen(text));
}

// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style front; the compiler checks its formats.
bool PrintToStream(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = PrintToStreamV(stream, format, args);
    va_end(args);
    return ok;
}

}  // namespace io
