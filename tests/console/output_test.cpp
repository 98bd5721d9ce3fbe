// Output through a pipe: the control filter, numbers, cursor moves on any
// row of 80 columns, what is collected sent at the console's end, and output
// beyond the buffer sent early and whole.

#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"

namespace {

struct FilterCase {
    const char* name;
    std::string text;
    std::string shown;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class TextFilter : public CapturedOutput, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(TextFilter, ShowsControlsAsQuestionMarks) {
    const FilterCase& c = GetParam();
    WriteAtCursor(c.text.c_str());
    EXPECT_EQ(Sent(), c.shown);
}

TEST_P(TextFilter, BoundedFormShowsTheSame) {
    const FilterCase& c = GetParam();
    WriteAtCursor(c.text.data(), c.text.size());
    EXPECT_EQ(Sent(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    console, TextFilter,
    ::testing::Values(
        FilterCase{"Plain", "Ann Lee", "Ann Lee"}, FilterCase{"TabAndLineEnds", "a\tb\nc\rd", "a?b?c?d"},
        FilterCase{"EscapeSequence", "\x1b[2J\x1b]0;title\x07", "?[2J?]0;title?"},
        FilterCase{"LowestAndDelete", "\x01x\x1f\x7f", "?x??"},
        FilterCase{"Utf8C1Controls", "\xc2\x80x\xc2\x9by\xc2\x9f", "?x?y?"},
        FilterCase{"Utf8Printable", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                   "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        // One "?" for every byte that is no part of a well-formed character.
        FilterCase{"EightBitCsiAndOsc",
                   "a\x9b"
                   "2Jb\x9d",
                   "a?2Jb?"},
        FilterCase{"StrayContinuationBytes", "\x80\xbfx", "??x"},
        FilterCase{"CutCharacter", "\xe2\x82x\xf0\x9f\x98", "??x???"},
        FilterCase{"CutCharacterAtTheEnd", "a\xc2", "a?"}, FilterCase{"LoneC2ThenC1", "\xc2\xc2\x85", "??"},
        FilterCase{"Overlong", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf", "?????????"},
        FilterCase{"Surrogate", "\xed\xa0\x80\xed\x9f\xbf", "???\xed\x9f\xbf"},
        FilterCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80\xf4\x8f\xbf\xbf", "????\xf4\x8f\xbf\xbf"},
        FilterCase{"F5ToFF", "\xf5\xf8\xfe\xff", "????"}),
    CaseName());

using console_Output = CapturedOutput;

TEST_F(console_Output, BoundedFormStopsAtSizeOrNul) {
    const char field[6] = {'a', 'b', 'c', 'd', 'e', 'f'};  // no NUL
    WriteAtCursor(field, 3);
    WriteAtCursor("|");
    WriteAtCursor("xy\0zw", 5);
    EXPECT_EQ(Sent(), "abc|xy");
}

// Each text is filtered on its own: a character cut at a text's end is not
// completed by the next text, since the terminal would join their bytes.
TEST_F(console_Output, TextsAreFilteredEachAsAWhole) {
    WriteAtCursor("a\xc2");
    WriteAtCursor("");
    WriteAtCursor(
        "\x9b"
        "b");
    WriteAtCursor("\xc3\xa9", 1);
    WriteNumber(5);
    WriteAtCursor("\xa9");
    EXPECT_EQ(Sent(), "a??b?5?");
}

TEST_F(console_Output, NumbersInDecimal) {
    const int32_t values[] = {0, 7, -1, 120, 2147483647, -2147483647 - 1};
    for (int32_t value : values) {
        WriteNumber(value);
        WriteAtCursor(" ");
    }
    EXPECT_EQ(Sent(), "0 7 -1 120 2147483647 -2147483648 ");
}

TEST_F(console_Output, ClearScreenHomesAndErases) {
    ClearScreen();
    EXPECT_EQ(Sent(), "\x1b[H\x1b[2J");
}

struct Position {
    int column;
    int row;
    bool inside;
};

// Output that is no terminal counts as 80 columns with no last row, so that
// every row of a long list is placed.
TEST_F(console_Output, CursorMovesOnAnyRowButNotPastColumn80) {
    const Position positions[] = {
        {1, 1, true},   {80, 25, true}, {10, 4, true}, {1, 26, true},   {80, 108, true},
        {81, 1, false}, {0, 5, false},  {5, 0, false}, {-1, -1, false}, {81, 108, false},
    };
    for (const Position& p : positions) {
        gotoxy(p.column, p.row);
        std::string expected =
            p.inside ? "\x1b[" + std::to_string(p.row) + ";" + std::to_string(p.column) + "H" : "";
        EXPECT_EQ(Sent(), expected) << p.column << ", " << p.row;
    }
}

// The run's end sends what was collected since the last send, as every
// wait for input does.
TEST_F(console_Output, TheConsolesEndSendsWhatIsStillCollected) {
    WriteAtCursor("last words");
    EXPECT_EQ(SentSoFar(), "");
    EndConsole();
    EXPECT_EQ(SentSoFar(), "last words");
}

// More than the buffer holds: sent early, in order, nothing dropped, and a
// character on the very end of a full buffer still sent whole.
TEST_F(console_Output, OverfullOutputIsSentEarlyAndWhole) {
    Pipe pipe;
    console_internal::UseOutput(pipe.write.get());
    std::string received;
    std::thread reader([&] {
        char chunk[65536];
        long n;
        while ((n = test_platform::ReadSome(pipe.read.get(), chunk, sizeof chunk)) > 0) {
            received.append(chunk, static_cast<size_t>(n));
        }
    });

    std::string expected;
    // Lengths around the 64 KiB the buffer holds, so that the bytes of the
    // three-byte character fall on each side of its last byte.
    for (size_t length = 65536 - 4; length <= 65536 + 1; ++length) {
        std::string text(length, 'a');
        text += "\xe2\x82\xac";
        WriteAtCursor(text.c_str());
        WriteAtCursor(
            "\x9b"
            "b");
        FlushOutput();
        expected += text + "?b";
    }
    for (int i = 0; i < 20000; ++i) {
        WriteNumber(i);
        WriteAtCursor(",");
        expected += std::to_string(i) + ",";
    }
    FlushOutput();
    pipe.write.Close();
    reader.join();

    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

}  // namespace
