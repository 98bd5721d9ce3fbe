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

// How many of the first `size` bytes of a longer `text` to keep: all of
// them, less a character that the cut after them would split.
inline size_t CutLength(const char* text, size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t start = size - 1;
    while (start > 0 && size - start < 4 && IsContinuation(bytes[start])) {
        --start;
    }
    size_t length = CharacterLength(bytes[start]);
    return length != 0 && start + length > size ? start : size;
}

}  // namespace utf8
