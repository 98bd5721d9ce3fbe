// Telling well-formed UTF-8 from bytes that only look like it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.h"

namespace {

// Fixed byte strings go through the four calls of text/utf8.h: the length of the character at the
// start, the validity of a whole text, the start of its last character, and the code point of one
// character. Each call gets a pointer and a size, so a text's end comes from its size and not from
// a NUL. The first three are also given malformed bytes, the decoding only whole, well-formed
// characters.
struct ValidCase {
    const char* what;
    std::string text;
    size_t length;  // of the character at the start; 0 for none
};

TEST(Utf8, TellsAWellFormedCharacterFromBytesThatAreNone) {
    const std::vector<ValidCase> cases = {
        {"ASCII", "a", 1},
        {"2 bytes", "\xC3\xA9", 2},
        {"3 bytes", "\xE2\x82\xAC", 3},
        {"4 bytes", "\xF0\x9F\x98\x80", 4},
        {"the last code point", "\xF4\x8F\xBF\xBF", 4},
        {"past the last code point", "\xF4\x90\x80\x80", 0},
        {"a stray continuation byte", "\xA9", 0},
        {"an overlong 2-byte form", "\xC0\xAF", 0},
        {"an overlong 3-byte form", "\xE0\x80\xAF", 0},
        {"an overlong 4-byte form", "\xF0\x80\x80\xAF", 0},
        {"a surrogate", "\xED\xA0\x80", 0},
        {"the last before the surrogates", "\xED\x9F\xBF", 3},
        {"a lead byte no UTF-8 uses", "\xFF", 0},
        {"a character cut short", "\xE2\x82", 0},
        {"a missing continuation byte", "\xE2\x82z", 0},
        {"nothing", "", 0},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8::ValidLength(c.text.data(), c.text.size()), c.length);
        // Works because no case holds more than one character: the text is valid just when that
        // character fills it. "\xE2\x82z" gives 0 against 3 bytes, so false; the empty text gives
        // 0 against 0, so true. A case of two characters would break this.
        EXPECT_EQ(utf8::IsValid(c.text.data(), c.text.size()), c.length == c.text.size());
    }
}

TEST(Utf8, ATextIsValidOnlyWhenEveryCharacterIs) {
    // The sizes are counted by hand: 3 letters, 2 bytes, a space and 3 bytes make 9. Change a text
    // and its size must follow.
    EXPECT_TRUE(utf8::IsValid("caf\xC3\xA9 \xE2\x82\xAC", 9));
    EXPECT_FALSE(utf8::IsValid("caf\xC3\xA9 \x82", 7));
    EXPECT_FALSE(utf8::IsValid("caf\xC3", 4));
}

struct StartCase {
    const char* what;
    std::string text;
    size_t start;  // of the last character of the whole text
};

// The start is found without judging the character: "ab\xE2\x82" gives 2, where the unfinished one
// begins. The search looks at four bytes at most, the longest a character can be, so "a" and four
// continuation bytes give 1, not 0.
TEST(Utf8, FindsWhereTheLastCharacterStarts) {
    const std::vector<StartCase> cases = {
        {"nothing", "", 0},
        {"ASCII", "ab", 1},
        {"a 2-byte character", "a\xC3\xA9", 1},
        {"a 4-byte character", "a\xF0\x9F\x98\x80", 1},
        {"a character cut short", "ab\xE2\x82", 2},
        {"no lead byte within four", "a\x80\x80\x80\x80", 1},
        {"only continuation bytes", "\x80\x80", 0},
        {"a lead byte alone", "a\xE2", 1},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8::LastCharacterStart(c.text.data(), c.text.size()), c.start);
    }
}

struct CodeCase {
    std::string text;
    char32_t code;
};

// The lead byte's low bits come first, then six from each byte after it: E2 82 AC gives 0x2000 +
// 0x80 + 0x2C = 0x20AC.
TEST(Utf8, DecodesAWellFormedCharacter) {
    const std::vector<CodeCase> cases = {
        {"A", U'A'},
        {"\xC3\xA9", 0xE9},
        {"\xE2\x82\xAC", 0x20AC},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(utf8::CodePoint(c.text.data(), c.text.size()), c.code) << c.text;
    }
}

}  // namespace
