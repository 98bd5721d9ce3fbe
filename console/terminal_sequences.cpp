// The escape sequences the program sends (listed in terminal_posix.cpp). A POSIX
// terminal takes them as they are; on a Windows console terminal_windows.cpp
// carries them out with the console's own calls.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/terminal.h"

namespace terminal {

Sequence ClearScreenSequence() {
    static constexpr char kClear[] = "\x1b[H\x1b[2J";
    Sequence seq{};
    memcpy(seq.bytes, kClear, sizeof kClear - 1);
    seq.size = sizeof kClear - 1;
    return seq;
}

namespace {

template <size_t N>
Sequence Fixed(const char (&bytes)[N]) {
    Sequence seq{};
    memcpy(seq.bytes, bytes, N - 1);
    seq.size = N - 1;
    return seq;
}

}  // namespace

Sequence SaveCursorSequence() {
    return Fixed("\x1b[s");
}

Sequence RestoreCursorSequence() {
    return Fixed("\x1b[u");
}

Sequence EraseLineSequence() {
    return Fixed("\x1b[2K");
}

Sequence CursorToSequence(int column, int row) {
    Sequence seq{};
    int n = snprintf(seq.bytes, sizeof seq.bytes, "\x1b[%d;%dH", row, column);
    seq.size = n > 0 ? std::min(static_cast<size_t>(n), sizeof seq.bytes - 1) : 0;
    return seq;
}

}  // namespace terminal
