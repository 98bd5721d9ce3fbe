// The columns a character takes on a terminal, as an erase of it must go
// back over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/display_width.h"

namespace {

struct WidthCase {
    const char* what;
    std::string character;
    int columns;
};

TEST(DisplayWidth, CountsTheColumnsACharacterTakes) {
    const std::vector<WidthCase> cases = {
        {"ASCII", "7", 1},
        {"a Latin letter", "\xC3\xA9", 1},
        {"a combining acute", "\xCC\x81", 0},
        {"the euro sign", "\xE2\x82\xAC", 1},
        {"a CJK ideograph", "\xE7\x95\x8C", 2},
        {"a Hangul syllable", "\xEA\xB0\x80", 2},
        {"a fullwidth digit", "\xEF\xBC\x91", 2},
        {"the halfwidth katakana after the fullwidth forms", "\xEF\xBD\xA1", 1},
        {"an emoji", "\xF0\x9F\x98\x80", 2},
        {"an ideograph of plane 2", "\xF0\xA0\x80\x80", 2},
    };
    for (const WidthCase& c : cases) {
        EXPECT_EQ(display::CharacterWidth(c.character.data(), c.character.size()), c.columns) << c.what;
    }
}

}  // namespace
