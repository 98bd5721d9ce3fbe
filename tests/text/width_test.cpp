// The columns a text takes on the screen, and what of it fits in fewer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "repeated.h"
#include "text/display.h"
#include "text/width.h"

namespace {

// Two tables check the width rules: one gives single code points and their columns, the other
// whole texts and the bytes of them that fit a limit. The second rests on the first, as a text's
// columns are the sum of its characters'. Limits are in columns but results in bytes, so the two
// differ for anything but plain ASCII.
const std::string kHan = "\xE5\xAD\xA6";  // 学, two columns

struct ColumnsCase {
    char32_t code;
    int columns;
};

// Many codes stand in pairs on either side of a range's edge, such as 0x036F with 0 and 0x0370
// with 1, or 0xD7A3 with 2 and 0xD7A4 with 1, so that a range off by one fails.
TEST(Width, CountsWideCharactersTwoAndCombiningMarksNone) {
    const std::vector<ColumnsCase> cases = {
        {U'A', 1},    {0xE9, 1},    {0x2026, 1},  {0x0301, 0},   {0x036F, 0}, {0x0370, 1}, {0x20D0, 0},
        {0x1100, 2},  {0x115F, 2},  {0x1160, 1},  {0x3000, 2},   {0x303F, 1}, {0x3042, 2}, {0x4E00, 2},
        {0x9FFF, 2},  {0xAC00, 2},  {0xD7A3, 2},  {0xD7A4, 1},   {0xFF21, 2}, {0xFF61, 1}, {0x1F600, 2},
        {0x20000, 2}, {0x3FFFD, 2}, {0x3FFFE, 1}, {0x10FFFF, 1},
    };
    for (const ColumnsCase& c : cases) {
        // The cast is needed because C++20 streams refuse a char32_t; hex makes a failure read
        // like the table.
        EXPECT_EQ(display::ColumnsOf(c.code), c.columns) << std::hex << static_cast<uint32_t>(c.code);
    }
}

struct FitCase {
    const char* what;
    std::string text;
    int columns;
    std::string kept;  // the bytes to write
    bool cut;          // a "…" follows them
};

// A text that fits keeps all its columns; only a cut one gives up a column to the ellipsis. Ten
// wide characters need 20 of 18 columns, so 17 are left for text: eight take 16, and a ninth would
// need 18. At a limit of 1 nothing but the ellipsis remains.
TEST(Width, KeepsWhatFitsWithRoomForTheEllipsis) {
    const std::string e = "e\xCC\x81";  // e and a combining acute: one column
    // Three bytes in one column: 17 of them are 51 bytes, and the last keeps its accent, which
    // adds no column.
    const std::vector<FitCase> cases = {
        {"nothing", "", 18, "", false},
        {"short", "Ann", 18, "Ann", false},
        {"exactly the columns", std::string(18, 'a'), 18, std::string(18, 'a'), false},
        {"one column more", std::string(19, 'a'), 18, std::string(17, 'a'), true},
        {"far more", std::string(40, 'a'), 18, std::string(17, 'a'), true},
        {"wide, exactly the columns", Repeated(kHan, 9), 18, Repeated(kHan, 9), false},
        {"wide, the cut inside one", Repeated(kHan, 10), 18, Repeated(kHan, 8), true},
        {"wide, the limit inside one", "a" + Repeated(kHan, 9), 18, "a" + Repeated(kHan, 8), true},
        {"wide in the last column", std::string(16, 'a') + kHan, 18, std::string(16, 'a') + kHan, false},
        {"four-byte wide characters", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 3, "\xF0\x9F\x98\x80", true},
        {"combining marks, fitting", Repeated(e, 18), 18, Repeated(e, 18), false},
        {"combining marks stay with their letter", Repeated(e, 19), 18, Repeated(e, 17), true},
        // Each shows as one "?": one column however many bytes it is.
        {"controls", "\x1B[2J\x07", 4, "\x1B[2", true},
        {"a C1 control in UTF-8", "\xC2\x9B\xC2\x9B", 2, "\xC2\x9B\xC2\x9B", false},
        {"malformed bytes", "\xE2\x82x\xFF", 4, "\xE2\x82x\xFF", false},
        {"malformed bytes cut", "\xE2\x82x\xFF", 3, "\xE2\x82", true},
        {"one column", "ab", 1, "", true},
        {"up to a NUL", std::string("ab\0cdef", 7), 2, "ab", false},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const display::Fit fit = display::FitInColumns(c.text.data(), c.text.size(), c.columns);
        // The size counts bytes from the text's start. For the text with a NUL it is 2, and what
        // follows the NUL does not count as cut.
        EXPECT_EQ(c.text.substr(0, fit.size), c.kept);
        EXPECT_EQ(fit.cut, c.cut);
    }
}

}  // namespace
