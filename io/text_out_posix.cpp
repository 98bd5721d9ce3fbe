/*
 * Passes text to the stream through stdio, its bytes unchanged.
 */
#include "io/text_out.h"

namespace io {

bool WriteToStream(FILE* stream, const char* text, size_t size) {
    return size == 0 || fwrite(text, 1, size, stream) == size;
}

bool PrintToStreamV(FILE* stream, const char* format, va_list args) {
    // Zero counts as success: an empty message prints nothing.
    return vfprintf(stream, format, args) >= 0;
}

}  // namespace io
