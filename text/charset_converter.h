// What each system gives the character set: converters between a named set
// and UTF-8, one file per system behind these four calls. A converter is
// whatever the system keeps for one, held as void* by CCharset.
#pragma once

#include <cstddef>

#include "text/charset.h"

namespace charset_converter {

// The converters for `name`, which is not empty, fits CCharset's name and
// carries no options: 0, or the reason there are none, and nothing to
// close: EINVAL when the system has no such set, else its own code (ENOMEM).
int Open(const char* name, void** toUtf8, void** fromUtf8);
void Close(void* toUtf8, void* fromUtf8);

// `length` bytes of `text` into `out` of `outSize` bytes (at least 1),
// under CCharset's rules for a cut, a lacking character and bytes that are
// none.
CConversion ToUtf8(void* converter, const char* text, size_t length, char* out, size_t outSize);
CConversion FromUtf8(void* converter, const char* text, size_t length, char* out, size_t outSize);

}  // namespace charset_converter
