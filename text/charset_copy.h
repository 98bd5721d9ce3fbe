// What both character-set converters do when no set is opened.
#pragma once

#include <cstddef>
#include <cstring>

#include "text/charset.h"
#include "text/utf8.h"

// The bytes as they are, cut back to a whole UTF-8 character.
inline CConversion CopyAsUtf8(const char* text, size_t length, char* out, size_t outSize) {
    CConversion result;
    result.length = length;
    if (length > outSize - 1) {
        result.length = utf8::CutLength(text, outSize - 1);
        result.cut = true;
    }
    memcpy(out, text, result.length);
    out[result.length] = '\0';
    result.invalid = !utf8::IsValid(text, length);
    return result;
}
