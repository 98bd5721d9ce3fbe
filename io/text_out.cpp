#include <cstring>

#include "io/text_out.h"

namespace io {

bool WriteText(FILE* stream, const char* text) {
    return WriteText(stream, text, strlen(text));
}

// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style front; the compiler checks its formats.
bool PrintText(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = PrintTextV(stream, format, args);
    va_end(args);
    return ok;
}

}  // namespace io
