// How many columns of a terminal a character takes: two for the wide
// characters of East Asian scripts and most emoji, none for a combining
// mark, which joins the character before it, one for the rest. A terminal
// has its own table, so this is the common ground of them, not every
// terminal's exact word; the locale's wcwidth is not used, since the
// program takes no locale for granted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace display {

namespace width_internal {

struct Range {
    uint32_t first;
    uint32_t last;
};

inline bool InRanges(uint32_t code, const Range* ranges, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (code >= ranges[i].first && code <= ranges[i].last) {
            return true;
        }
    }
    return false;
}

}  // namespace width_internal

// The columns of the well-formed UTF-8 character of `size` bytes at `text`.
inline int CharacterWidth(const char* text, size_t size) {
    using width_internal::Range;
    static constexpr Range kCombining[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},
                                           {0x0610, 0x061A}, {0x064B, 0x065F}, {0x1AB0, 0x1AFF},
                                           {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF},
                                           {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
    static constexpr Range kWide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
    if (size == 0) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    uint32_t code = size == 1 ? bytes[0] : bytes[0] & (0x7Fu >> size);
    for (size_t i = 1; i < size; ++i) {
        code = (code << 6) | (bytes[i] & 0x3Fu);
    }
    if (width_internal::InRanges(code, kCombining, sizeof kCombining / sizeof kCombining[0])) {
        return 0;
    }
    return width_internal::InRanges(code, kWide, sizeof kWide / sizeof kWide[0]) ? 2 : 1;
}

}  // namespace display
