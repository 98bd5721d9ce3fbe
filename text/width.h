// How many columns a terminal gives a character: the width rule of the
// screens' fixed columns. It is the program's own table, not the C
// library's wcwidth, whose answer depends on the locale the program runs in.
#pragma once

namespace display {

// The columns the character `code` takes: 2 for an East Asian wide or
// fullwidth one (CJK, Hangul, kana, fullwidth forms, most emoji), 0 for a
// combining mark, which the terminal puts on the character before it, and 1
// for any other.
int ColumnsOf(char32_t code);

}  // namespace display
