// getch when the input is no terminal: one answer a line.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"

namespace {

using console_ScriptKey = ConsoleTest;

// The add screen's dialogue: menu 1, a record, "n" to stop adding, menu 3,
// Enter after the list, menu 5.
TEST_F(console_ScriptKey, OneAnswerALineThroughAPipe) {
    Pipe pipe;
    WriteString(pipe.write.get(), "1\nAnn\n20\nCS\nn\n3\n\n5\n");
    // Closing the write end lets the reader see the end of the input after the last line. With it
    // open, the getch calls at the end would wait for more instead of returning kNoKey.
    pipe.write.Close();
    console_internal::UseInput(pipe.read.get());
    int16_t choice = 0;
    int16_t age = 0;
    char name[64];
    char dept[64];

    ASSERT_TRUE(ReadNumber(choice));
    EXPECT_EQ(choice, 1);
    ASSERT_TRUE(ReadWord(name, sizeof name));
    EXPECT_STREQ(name, "Ann");
    ASSERT_TRUE(ReadNumber(age));
    EXPECT_EQ(age, 20);
    ASSERT_TRUE(ReadWord(dept, sizeof dept));
    EXPECT_STREQ(dept, "CS");
    // The word read left the line end after "CS", so getch first drops that and then answers from
    // the line "n".
    EXPECT_EQ(getch(), 'n');
    ASSERT_TRUE(ReadNumber(choice));
    EXPECT_EQ(choice, 3);
    // The line end left behind the 3 is not the answer; the empty line after it is, and it counts
    // as Enter.
    EXPECT_EQ(getch(), '\n');
    ASSERT_TRUE(ReadNumber(choice));
    EXPECT_EQ(choice, 5);

    // Only the line end after the 5 remains. Dropping it reaches the end, and asking again gives
    // the same result.
    EXPECT_EQ(getch(), kNoKey);
    EXPECT_EQ(getch(), kNoKey);
    EXPECT_FALSE(ReadNumber(choice));
}

// Each step is a number read ('#', the result ignored) or a key ('k').
struct ScriptCase {
    const char* name;
    std::string input;
    std::string steps;
    std::vector<int> keys;  // what each 'k' returns, in order
    std::string unread;
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptKeys : public ConsoleTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptKeys, KeysComeFromTheNextLine) {
    const ScriptCase& c = GetParam();
    UseInput(c.input);
    std::vector<int> keys;

    for (char step : c.steps) {
        if (step == 'k') {
            keys.push_back(getch());
        } else {
            int16_t value = 0;
            // The value doesn't matter, only where the read leaves the input. A failed read must
            // not stop later keys: with "\nabc\nn\n4\n" the number read stops at "abc", then getch
            // drops that line and returns 'n'.
            ReadNumber(value);
        }
    }

    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(Unread(), c.unread);
}

// A key drops the rest of a line only if a number read has begun it, so "y\n2\n" answers 'y'
// straight away. It also consumes its own line whole: "yes please" gives one 'y', and the next key
// is the 'n' below it.
INSTANTIATE_TEST_SUITE_P(
    console, ScriptKeys,
    ::testing::Values(ScriptCase{"EndOfInput", "", "kk", {kNoKey, kNoKey}, ""},
                      ScriptCase{"FirstLineBeforeAnyRead", "y\n2\n", "k", {'y'}, "2\n"},
                      ScriptCase{"WholeLineTaken", "yes please\nn\n", "kk", {'y', 'n'}, ""},
                      ScriptCase{"EmptyLineIsEnter", "\n\nx\n", "kkk", {'\n', '\n', 'x'}, ""},
                      ScriptCase{"RestOfReadLineDropped", "7 8\nq\n", "#k", {'q'}, ""},
                      ScriptCase{"FailedReadDropsItsLine", "\nabc\nn\n4\n", "#k", {'n'}, "4\n"},
                      ScriptCase{"NoNextLine", "7", "#k", {kNoKey}, ""},
                      ScriptCase{"RestDroppedThenEnd", "7 8", "#k", {kNoKey}, ""},
                      ScriptCase{"LastLineWithoutLineEnd", "1\nz", "#k", {'z'}, ""}),
    CaseName());

}  // namespace
