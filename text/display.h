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
#include "text/width.h"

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

// The columns that `piece`, at the start of `text`, takes on the screen: one
// for a "?", as text/width.h says for a character shown.
inline int ColumnsOf(const char* text, Piece piece) {
    return piece.shown ? ColumnsOf(utf8::CodePoint(text, piece.size)) : 1;
}

// The columns the `size` bytes of `text` take, as they are shown.
inline int ColumnsIn(const char* text, size_t size) {
    int columns = 0;
    for (size_t at = 0; at < size;) {
        const Piece piece = FirstPiece(text + at, size - at);
        columns += ColumnsOf(text + at, piece);
        at += piece.size;
    }
    return columns;
}

// What of a text to write so that it shows in a given number of columns.
struct Fit {
    size_t size;  // the text's first bytes, whole pieces
    bool cut;     // the text goes on past them: a "…" is to follow them
};

// What of the `size` bytes of `text`, up to a NUL, shows in `columns`
// columns (at least 1), counted as they are shown: all of it when it fits;
// otherwise the pieces that fit in `markColumns` less, for the mark after
// them (a "…" of one column in the list's own columns; none where the mark
// goes behind them, as a message's "..." does). A wide character that
// would only half fit is left out whole.
inline Fit FitInColumns(const char* text, size_t size, int columns, int markColumns = 1) {
    size = strnlen(text, size);
    size_t at = 0;
    size_t kept = 0;  // the bytes that fit with the "…"
    int used = 0;
    while (at < size) {
        const Piece piece = FirstPiece(text + at, size - at);
        used += ColumnsOf(text + at, piece);
        if (used > columns) {
            return Fit{kept, true};
        }
        at += piece.size;
        if (used <= columns - markColumns) {
            kept = at;
        }
    }
    return Fit{size, false};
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
