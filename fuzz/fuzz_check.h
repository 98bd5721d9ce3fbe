// What the fuzz targets share: a check that stops the run with a message,
// and the rule by which a text too long for its room is cut (the line reads
// and the store both cut by it).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A failed check is a crash for libFuzzer, which then saves the input.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzz {

inline bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// How many bytes a UTF-8 character beginning with `byte` has; 0 when no
// character begins with it (a continuation byte, or one UTF-8 never uses).
inline size_t CharacterLength(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF)
        return 2;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    return 0;
}

// What a text keeps in `room` bytes: all of it when it fits; else its first
// `room` bytes, less the start of a character that would run past them (a
// lead byte among the last three, followed there by continuation bytes
// only, that needs more bytes than are left). Bytes that are no UTF-8 are
// kept as they stand.
inline std::string_view Kept(std::string_view text, size_t room) {
    if (text.size() <= room)
        return text;
    std::string_view kept = text.substr(0, room);
    for (size_t back = 1; back <= 3 && back <= room; ++back) {
        auto byte = static_cast<unsigned char>(kept[room - back]);
        if (IsContinuation(byte))
            continue;
        return CharacterLength(byte) > back ? kept.substr(0, room - back) : kept;
    }
    return kept;
}

}  // namespace fuzz
