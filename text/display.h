// What of a stored text may reach the terminal: well-formed UTF-8 characters
// that are not controls. Anything else could make the terminal act (a C1
// control such as CSI, 0x9B, on a terminal in 8-bit mode; C2 9B in UTF-8)
// or show as something else than was stored, so it is shown as "?": one
// "?" for each control character, and one for each byte that is no part of
// a well-formed character. A text is filtered as a whole: a character is
// never completed by the text written after it.
#pragma once

#include <cstddef>
#include <cstring>

#include "text/utf8.h"

namespace display {

struct Piece {
    size_t size;  // bytes of the text it covers: 1 to 4
    bool shown;   // false: shown as one "?"
};

// The first piece of `text`, which holds `size` bytes (at least one).
inline Piece FirstPiece(const char* text, size_t size) {
    const size_t length = utf8::ValidLength(text, size);
    if (length == 0) {
        return Piece{1, false};  // stray, cut, overlong, surrogate, F5 to FF
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    const bool c0OrDelete = length == 1 && (lead < 0x20 || lead == 0x7F);
    const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F;
    return Piece{length, !c0OrDelete && !c1};
}

// Calls `emit(bytes, count)` with each piece of the `size` bytes of `text`
// as it is shown: the piece itself, or "?" in its place.
template <typename Emit>
void ForEachShownPiece(const char* text, size_t size, Emit emit) {
    for (size_t at = 0; at < size;) {
        const Piece piece = FirstPiece(text + at, size - at);
        if (piece.shown) {
            emit(text + at, piece.size);
        } else {
            emit("?", 1);
        }
        at += piece.size;
    }
}

// Rewrites the `size` bytes of `text` in place as they are shown (never
// longer than they were); returns the new size.
inline size_t ShowInPlace(char* text, size_t size) {
    size_t shown = 0;
    ForEachShownPiece(text, size, [text, &shown](const char* bytes, size_t count) {
        memmove(text + shown, bytes, count);
        shown += count;
    });
    return shown;
}

}  // namespace display
