// The word read, and the failed state that every line read meets once one
// read has failed.

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"

namespace {

struct WordCase {
    const char* name;
    size_t size;  // of the buffer handed to the read
    std::string input;
    bool ok;
    std::string stored;
    std::string unread;
};

void PrintTo(const WordCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kEAcute = "\xc3\xa9";        // two bytes
const std::string kEuro = "\xe2\x82\xac";      // three bytes
const std::string kGrin = "\xf0\x9f\x98\x80";  // four bytes

class WordRead : public ConsoleTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordRead, StoresWhatFitsAndConsumesTheWord) {
    const WordCase& c = GetParam();
    UseInput(c.input);
    // One byte more than the read may use, to see it write nothing past `size`.
    std::string buffer(c.size + 1, '#');

    EXPECT_EQ(ReadWord(buffer.data(), c.size), c.ok);

    EXPECT_EQ(std::string(buffer.c_str()), c.stored);
    EXPECT_EQ(buffer[c.size], '#');
    EXPECT_EQ(Unread(), c.unread);
    EXPECT_EQ(InputFailed(), !c.ok);
    // A word read fails only at the end of input.
    EXPECT_EQ(InputFailureCause(), c.ok ? InputFailure::kNone : InputFailure::kEndOfInput);
}

INSTANTIATE_TEST_SUITE_P(
    console, WordRead,
    ::testing::Values(
        WordCase{"StopsAtBlank", 64, "  Ann Lee\n", true, "Ann", " Lee\n"},
        WordCase{"StopsAtLineEnd", 64, "\n\tCS\n", true, "CS", "\n"},
        WordCase{"EndAfterWordStillDelivers", 64, "Ann", true, "Ann", ""},
        WordCase{"EndOfInput", 64, "", false, "", ""},
        WordCase{"OnlyWhiteSpace", 64, " \n\t\r\v\f", false, "", ""},
        WordCase{"ExactlyFits", 64, std::string(63, 'a') + " x", true, std::string(63, 'a'), " x"},
        WordCase{"LongWordCutAndConsumed", 64, std::string(70, 'a') + " next", true, std::string(63, 'a'),
                 " next"},
        WordCase{"TwoByteCharacterAtTheCut", 64, std::string(62, 'a') + kEAcute + "b next", true,
                 std::string(62, 'a'), " next"},
        WordCase{"TwoByteCharacterJustFits", 64, std::string(61, 'a') + kEAcute + "b", true,
                 std::string(61, 'a') + kEAcute, ""},
        WordCase{"ThreeByteCharacterAtTheCut", 64, std::string(61, 'a') + kEuro + "\n", true,
                 std::string(61, 'a'), "\n"},
        WordCase{"FourByteCharacterAtTheCut", 64, std::string(60, 'a') + kGrin, true, std::string(60, 'a'),
                 ""},
        WordCase{"NoWholeCharacterFits", 4, kGrin + " x", true, "", " x"},
        // Bytes that are no UTF-8 are not cut back: there is no character.
        WordCase{"StrayContinuationBytes", 8, std::string(9, '\x80'), true, std::string(7, '\x80'), ""},
        // C0, C1 and F5 to FF begin no UTF-8 character, whatever follows them.
        WordCase{"NeverALeadByteC1", 4, "ab\xc1\x81", true, "ab\xc1", ""},
        WordCase{"NeverALeadByteFF", 4, "ab\xff\x80\x80 x", true, "ab\xff", " x"},
        WordCase{"RoomForNulOnly", 1, "abc def", true, "", " def"}),
    CaseName());

using console_FailedState = ConsoleTest;

TEST_F(console_FailedState, EveryLaterReadFailsAtOnceAndConsumesNothing) {
    UseInput("abc 5 word\n");
    int16_t value = 9;
    ASSERT_FALSE(ReadNumber(value));
    ASSERT_TRUE(InputFailed());

    char word[64];
    strcpy(word, "old");
    EXPECT_FALSE(ReadWord(word, sizeof word));
    EXPECT_STREQ(word, "");
    EXPECT_FALSE(ReadNumber(value));
    EXPECT_EQ(value, 9);

    EXPECT_TRUE(InputFailed());
    EXPECT_EQ(Unread(), "abc 5 word\n");
}

TEST_F(console_FailedState, WordAtTheEndSucceedsAndTheNextReadFails) {
    UseInput("Ann");
    char word[64];

    ASSERT_TRUE(ReadWord(word, sizeof word));
    EXPECT_STREQ(word, "Ann");
    EXPECT_FALSE(InputFailed());

    int16_t value = 3;
    EXPECT_FALSE(ReadNumber(value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(InputFailed());
}

// A name typed with a blank in it: the age read meets the second word and
// fails, so the department read fails too.
TEST_F(console_FailedState, NameWithBlankFailsTheFollowingReads) {
    UseInput("Ann Lee\n20\nCS\n");
    char name[64];
    char dept[64];
    int16_t age = 17;

    EXPECT_TRUE(ReadWord(name, sizeof name));
    EXPECT_FALSE(ReadNumber(age));
    EXPECT_FALSE(ReadWord(dept, sizeof dept));

    EXPECT_STREQ(name, "Ann");
    EXPECT_EQ(age, 17);
    EXPECT_STREQ(dept, "");
}

TEST_F(console_FailedState, ANewInputStartsUnfailed) {
    UseInput("x");
    int16_t value = 0;
    ASSERT_FALSE(ReadNumber(value));

    UseInput("4\n");
    EXPECT_FALSE(InputFailed());
    EXPECT_TRUE(ReadNumber(value));
    EXPECT_EQ(value, 4);
}

TEST_F(console_FailedState, ReadsFromADescriptorPullLinesAsNeeded) {
    Pipe pipe;
    console_internal::UseInput(pipe.read.get());
    WriteString(pipe.write.get(), "\n\n");
    WriteString(pipe.write.get(), "  12 Bob\n");
    pipe.write.Close();
    int16_t value = 0;
    char word[64];

    ASSERT_TRUE(ReadNumber(value));
    ASSERT_TRUE(ReadWord(word, sizeof word));

    EXPECT_EQ(value, 12);
    EXPECT_STREQ(word, "Bob");
    EXPECT_EQ(Unread(), "\n");
    EXPECT_FALSE(ReadWord(word, sizeof word));
    EXPECT_TRUE(InputFailed());
}

}  // namespace
