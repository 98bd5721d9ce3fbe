// UTF-8 as the program cuts texts: a text is bytes, and a cut to fit a field
// or a buffer never leaves part of a character at its end. Bytes that are no
// UTF-8 (an 8-bit character set) are kept where they stand.
#pragma once

#include <cstddef>

namespace utf8 {

inline bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the character that `lead` begins; 0 when it begins none (a
// continuation byte, or C0, C1 and F5 to FF, which UTF-8 never uses).
inline size_t CharacterLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The length of the well-formed character at the start of `text`, which
// holds `size` bytes; 0 when none begins there: a stray or missing
// continuation byte, an overlong form, a surrogate, or a code past U+10FFFF.
inline size_t ValidLength(const char* text, size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (size == 0) {
        return 0;
    }
    if (bytes[0] < 0x80) {
        return 1;
    }
    size_t length = CharacterLength(bytes[0]);
    if (length == 0 || length > size) {
        return 0;
    }
    // The second byte's range is narrower after E0, ED, F0 and F4.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    switch (bytes[0]) {
    case 0xE0:
        low = 0xA0;
        break;
    case 0xED:
        high = 0x9F;
        break;
    case 0xF0:
        low = 0x90;
        break;
    case 0xF4:
        high = 0x8F;
        break;
    default:
        break;
    }
    if (bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (!IsContinuation(bytes[i])) {
            return 0;
        }
    }
    return length;
}

// The code point of the well-formed character of `length` bytes (as
// ValidLength gives it) at the start of `text`.
inline char32_t CodePoint(const char* text, size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (length == 1) {
        return bytes[0];
    }
    // The lead byte keeps 5, 4 or 3 bits of the code; each continuation 6.
    char32_t code = bytes[0] & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        code = (code << 6) | (bytes[i] & 0x3Fu);
    }
    return code;
}

// Whether all `size` bytes of `text` are well-formed UTF-8.
inline bool IsValid(const char* text, size_t size) {
    size_t at = 0;
    while (at < size) {
        size_t length = ValidLength(text + at, size - at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

// Where the last character of the first `end` bytes of `text` starts,
// well-formed or not: a continuation byte never starts one, and no
// character is longer than four bytes. 0 when `end` is.
inline size_t LastCharacterStart(const char* text, size_t end) {
    if (end == 0) {
        return 0;
    }
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && IsContinuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    return start;
}

// How many of the first `size` bytes of a longer `text` to keep: all of
// them, less a character that the cut after them would split.
inline size_t CutLength(const char* text, size_t size) {
    if (size == 0) {
        return 0;
    }
    size_t start = LastCharacterStart(text, size);
    size_t length = CharacterLength(static_cast<unsigned char>(text[start]));
    return length != 0 && start + length > size ? start : size;
}

}  // namespace utf8
