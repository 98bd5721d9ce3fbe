// The number read: sign, base, where it stops, 32-bit forming, 16-bit storing,
// and what a failure leaves behind.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"
#include "repeated.h"

namespace {

// Feeds number reads from memory and checks four effects of each: the result, the stored value,
// the bytes left unread and the failure state. Three tables drive it: one for ReadNumber, one for
// the stricter ReadWholeNumber, and one for the failure cause, which later reads must not replace.
// The fixture sets up fresh console state for each row, so a failed row can't make the next one
// fail. Each variable under test starts at 1234, which no row expects as a parsed result, so a
// write by a failed read shows up. A new row that parses to 1234 would lose that check.
constexpr int16_t kUntouched = 1234;

struct NumberCase {
    const char* name;
    std::string input;
    bool ok;
    int16_t value;  // kUntouched when the read must leave the variable alone
    std::string unread;
};

// GoogleTest finds this through the argument's namespace when it prints the parameter of a failed
// test. Without it, the message would show the struct's raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberRead : public ConsoleTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberRead, StoresValueAndLeavesTheRestUnread) {
    const NumberCase& c = GetParam();
    UseInput(c.input);
    int16_t value = kUntouched;

    EXPECT_EQ(ReadNumber(value), c.ok);
    EXPECT_EQ(value, c.value);
    // A failed read may still consume input: blanks and a sign are gone, while the byte that
    // stopped it stays. From "- 5\n" the minus is taken and " 5\n" remains.
    EXPECT_EQ(Unread(), c.unread);
    // Holds because UseInput has just installed input that is not failed, so a failure here can
    // only come from this one read.
    EXPECT_EQ(InputFailed(), !c.ok);
}

// The expected values follow from two steps: the digits form a 32-bit number that wraps, then its
// low 16 bits are stored as signed. So 70000 gives 4464 and 32768 gives -32768. For -4294967295
// the digits form 0xFFFFFFFF, whose negation wraps to 1. A leading 0 selects octal, so "0789"
// reads 07, stops at the 8 and leaves "89".
INSTANTIATE_TEST_SUITE_P(
    console, NumberRead,
    ::testing::Values(
        NumberCase{"EndOfInput", "", false, kUntouched, ""},
        NumberCase{"BlankLinesThenEnd", "  \n\t\r\v\f\n", false, kUntouched, ""},
        NumberCase{"BlankLinesSkipped", "\n\n  7\n", true, 7, "\n"},
        NumberCase{"PlusAlone", "+", false, kUntouched, ""},
        NumberCase{"MinusAlone", "-\n", false, kUntouched, "\n"},
        NumberCase{"SignThenBlank", "- 5\n", false, kUntouched, " 5\n"},
        NumberCase{"Zero", "0\n", true, 0, "\n"}, NumberCase{"DoubleZero", "00 x", true, 0, " x"},
        NumberCase{"OctalTen", "010\n", true, 8, "\n"},
        NumberCase{"OctalStopsAtEight", "08\n", true, 0, "8\n"},
        NumberCase{"OctalStopsInside", "0789", true, 7, "89"}, NumberCase{"Hex", "0x1f\n", true, 31, "\n"},
        NumberCase{"HexUpperCase", "0X1F", true, 31, ""},
        NumberCase{"HexStopsAtNonDigit", "0x1fg", true, 31, "g"},
        // "0x" with no hexadecimal digit is the 0 already read; the x is
        // consumed, as a stream with one byte of look-ahead does.
        NumberCase{"HexPrefixAlone", "0X", true, 0, ""},
        NumberCase{"HexPrefixThenLetter", "0xg\n", true, 0, "g\n"},
        NumberCase{"Decimal", "42 rest", true, 42, " rest"}, NumberCase{"PlusSign", "+7\n", true, 7, "\n"},
        NumberCase{"MinusSign", "-12\n", true, -12, "\n"}, NumberCase{"NegativeHex", "-0x10", true, -16, ""},
        NumberCase{"AllOnesIsMinusOne", "65535\n", true, -1, "\n"},
        NumberCase{"LowSixteenBits", "70000\n", true, 70000 - 65536, "\n"},
        NumberCase{"SignBitSet", "32768", true, -32768, ""},
        NumberCase{"HexSignBitSet", "0x8000", true, -32768, ""},
        // 2^32 + 1: the digits past 32 bits wrap around.
        NumberCase{"PastThirtyTwoBits", "4294967297\n", true, 1, "\n"},
        NumberCase{"NegativePastThirtyTwoBits", "-4294967295", true, 1, ""},
        // Thirty-six bits; the low sixteen are 0x6789.
        NumberCase{"LongHex", "0x123456789", true, 0x6789, ""},
        NumberCase{"LetterFirst", "abc\n", false, kUntouched, "abc\n"},
        NumberCase{"DigitsThenLetters", "12abc", true, 12, "abc"},
        NumberCase{"AllWhiteSpaceKinds", " \t\r\v\f\n-3", true, -3, ""}),
    CaseName());

// The read for a stored value: the same numbers, but a number that its word
// goes on past fails as one without a digit does.
struct WholeNumberCase {
    const char* name;
    std::string input;
    bool ok;
    // There is no field for unread input here: these rows pin down the result, the value and the
    // cause, but not how much of a rejected word is consumed.
    int16_t value;  // kUntouched when the read must leave the variable alone
};

void PrintTo(const WholeNumberCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeNumberRead : public ConsoleTest, public ::testing::WithParamInterface<WholeNumberCase> {};

TEST_P(WholeNumberRead, TakesOnlyANumberThatEndsItsWord) {
    const WholeNumberCase& c = GetParam();
    UseInput(c.input);
    int16_t value = kUntouched;

    EXPECT_EQ(ReadWholeNumber(value), c.ok);
    EXPECT_EQ(value, c.value);
    // One cause serves all failing rows because each of them has at least one byte that is not
    // blank. A row failing for another reason would need a cause field of its own, as CauseCase
    // has.
    EXPECT_EQ(InputFailureCause(), c.ok ? InputFailure::kNone : InputFailure::kNotANumber);
}

// Several rows succeed with ReadNumber and fail here. "08" yields 0 there and leaves the 8, but
// here the 8 continues the word and rejects it. "0x" is likewise 0 there and a failure here, even
// at the end of the input. Octal still applies to accepted words: "021" is 2 * 8 + 1 = 17.
INSTANTIATE_TEST_SUITE_P(
    console, WholeNumberRead,
    ::testing::Values(WholeNumberCase{"Decimal", "20\n", true, 20},
                      WholeNumberCase{"ThenBlankAndWord", "20 CS\n", true, 20},
                      WholeNumberCase{"ThenTab", "20\tCS", true, 20},
                      WholeNumberCase{"EndsTheInput", "20", true, 20},
                      WholeNumberCase{"Octal", "021\n", true, 17}, WholeNumberCase{"Hex", "0x14\n", true, 20},
                      WholeNumberCase{"Zero", "0\n", true, 0}, WholeNumberCase{"Negative", "-3\n", true, -3},
                      WholeNumberCase{"LowSixteenBits", "70000\n", true, 70000 - 65536},
                      WholeNumberCase{"EightAfterOctalZero", "08\n", false, kUntouched},
                      WholeNumberCase{"NineInOctal", "019\n", false, kUntouched},
                      WholeNumberCase{"LettersAfterDigits", "20abc\n", false, kUntouched},
                      WholeNumberCase{"HexPrefixAlone", "0x\n", false, kUntouched},
                      WholeNumberCase{"HexPrefixAtTheEnd", "0x", false, kUntouched},
                      WholeNumberCase{"HexThenLetter", "0x1fg\n", false, kUntouched},
                      WholeNumberCase{"Word", "abc\n", false, kUntouched}),
    CaseName());

using console_NumberRead = ConsoleTest;

TEST_F(console_NumberRead, ReadsOneNumberAfterAnotherOnOneLine) {
    UseInput("2 7\n");
    int16_t first = 0;
    int16_t second = 0;

    ASSERT_TRUE(ReadNumber(first));
    ASSERT_TRUE(ReadNumber(second));

    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 7);
    // The second read skipped the blank that the first one left, but the line end after the 7
    // stays for whatever reads next.
    EXPECT_EQ(Unread(), "\n");
}

TEST_F(console_NumberRead, NumberEndingTheInputSucceedsAndTheNextReadFails) {
    UseInput("20");
    int16_t value = kUntouched;

    ASSERT_TRUE(ReadNumber(value));
    EXPECT_EQ(value, 20);
    // Running into the end while looking for more digits must not count as a failure, since the 20
    // is already complete. Only the next read, which finds no digit at all, sets the failed state.
    EXPECT_FALSE(InputFailed());

    EXPECT_FALSE(ReadNumber(value));
    EXPECT_EQ(value, 20);
    EXPECT_TRUE(InputFailed());
}

}  // namespace

namespace {

// What a failed read gives as its cause: the end when it ran into it, else
// the missing digit. Later reads keep the first cause.
struct CauseCase {
    const char* name;
    std::string input;
    InputFailure cause;
};

void PrintTo(const CauseCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberReadFailure : public ConsoleTest, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(NumberReadFailure, NamesItsCauseAndKeepsIt) {
    const CauseCase& c = GetParam();
    UseInput(c.input);
    int16_t value = kUntouched;
    char word[8];
    EXPECT_EQ(InputFailureCause(), InputFailure::kNone);

    ASSERT_FALSE(ReadNumber(value));
    EXPECT_EQ(InputFailureCause(), c.cause);
    // For "twenty\n" a word is still waiting, so this read can fail only because the earlier
    // failure sticks. It and the number read after it must both leave the first cause in place.
    ASSERT_FALSE(ReadWord(word, sizeof word));
    ASSERT_FALSE(ReadNumber(value));
    EXPECT_EQ(InputFailureCause(), c.cause);
}

// The cause depends on what stands where a digit was needed. After "-" there is nothing, which is
// the end of input; after "+" comes a line end, a byte that is no digit. "x" also counts as not a
// number, although the input ends right behind it.
INSTANTIATE_TEST_SUITE_P(console, NumberReadFailure,
                         ::testing::Values(CauseCase{"EndOfInput", "", InputFailure::kEndOfInput},
                                           CauseCase{"BlankThenEnd", " \n", InputFailure::kEndOfInput},
                                           CauseCase{"SignThenEnd", "-", InputFailure::kEndOfInput},
                                           CauseCase{"Word", "twenty\n", InputFailure::kNotANumber},
                                           CauseCase{"SignThenLineEnd", "+\n", InputFailure::kNotANumber},
                                           CauseCase{"WordThenEnd", "x", InputFailure::kNotANumber}),
                         CaseName());

// The read for a serial number: the value typed, never wrapped, and the word
// it took, as a message names it.
struct ExactNumberCase {
    const char* name;
    std::string input;
    bool ok;
    int64_t value;
    std::string word;
};

void PrintTo(const ExactNumberCase& c, std::ostream* os) {
    *os << c.name;
}

class ExactNumberRead : public ConsoleTest, public ::testing::WithParamInterface<ExactNumberCase> {};

TEST_P(ExactNumberRead, GivesTheValueTypedAndItsWord) {
    const ExactNumberCase& c = GetParam();
    UseInput(c.input);
    int64_t value = -7;

    EXPECT_EQ(ReadExactNumber(value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -7);
    EXPECT_EQ(std::string(LastNumberWord()), c.word);
}

constexpr int64_t kHeld = int64_t{1} << 40;

INSTANTIATE_TEST_SUITE_P(
    console, ExactNumberRead,
    ::testing::Values(ExactNumberCase{"Small", " 27\n", true, 27, "27"},
                      ExactNumberCase{"PastSixteenBits", "65538\n", true, 65538, "65538"},
                      ExactNumberCase{"PastThirtyTwoBits", "4294967297\n", true, 4294967297, "4294967297"},
                      ExactNumberCase{"NegativePastSixteenBits", "-65535\n", true, -65535, "-65535"},
                      ExactNumberCase{"HexAndOctal", "0x1F 017", true, 31, "0x1F"},
                      ExactNumberCase{"HeldAtTheLimit", "99999999999999999999999\n", true, kHeld,
                                      "99999999999999999999999"},
                      ExactNumberCase{"NegativeHeldAtTheLimit", "-0xFFFFFFFFFFFFFFFFFFFF", true, -kHeld,
                                      "-0xFFFFFFFFFFFFFFFFFFFF"},
                      // Stops where a number does: the rest is typed ahead.
                      ExactNumberCase{"DigitsThenLetters", "3abc", true, 3, "3"},
                      // A failed read has taken only what it consumed so far.
                      ExactNumberCase{"Word", "abc\n", false, 0, ""},
                      ExactNumberCase{"SignThenWord", "-x\n", false, 0, "-"}),
    CaseName());

// After a word that is no number, the input goes on with the next line and
// the word is named whole; at the end of input it stays failed.
struct RecoveryCase {
    const char* name;
    std::string input;
    std::string word;  // LastNumberWord after LeaveFailedState
    bool failedAfter;  // still failed: the end of input
    std::string unread;
};

void PrintTo(const RecoveryCase& c, std::ostream* os) {
    *os << c.name;
}

class Recovery : public ConsoleTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(Recovery, DropsTheLineAndNamesTheWord) {
    const RecoveryCase& c = GetParam();
    UseInput(c.input);
    int16_t value = kUntouched;

    ASSERT_FALSE(ReadWholeNumber(value));
    LeaveFailedState();

    EXPECT_EQ(std::string(LastNumberWord()), c.word);
    EXPECT_EQ(InputFailed(), c.failedAfter);
    EXPECT_EQ(Unread(), c.unread);
    EXPECT_EQ(value, kUntouched);
}

INSTANTIATE_TEST_SUITE_P(
    console, Recovery,
    ::testing::Values(RecoveryCase{"Word", "Smith\nCS\n", "Smith", false, "CS\n"},
                      RecoveryCase{"WordThenMore", " Smith 20 CS\nnext\n", "Smith", false, "next\n"},
                      RecoveryCase{"OctalEight", "08\n5\n", "08", false, "5\n"},
                      RecoveryCase{"DigitsThenLetters", "20abc\n", "20abc", false, ""},
                      RecoveryCase{"HexPrefixAlone", "0x\n", "0x", false, ""},
                      // Only the first 127 bytes, back to a whole character.
                      RecoveryCase{"LongWord", "a" + std::string(63, '\xc3') + "\n",
                                   "a" + std::string(63, '\xc3'), false, ""},
                      RecoveryCase{"LongUtf8Word", "a" + Repeated("\xc3\xa9", 80) + "\nx",
                                   "a" + Repeated("\xc3\xa9", 63), false, "x"},
                      RecoveryCase{"EndOfInput", "  ", "", true, ""}),
    CaseName());

// A field of one word: blanks may follow it on its line, another word not.
TEST_F(console_NumberRead, AtLineEndTellsASecondWordOnTheLine) {
    const struct {
        const char* input;
        bool atEnd;
        const char* unread;
    } cases[] = {
        {"CS\n", true, "\n"},         {"CS  \t\r\n", true, "\n"},  {"CS", true, ""},
        {"CS Law\n", false, "Law\n"}, {"CS \t x\n", false, "x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        UseInput(c.input);
        char word[8];
        ASSERT_TRUE(ReadWord(word, sizeof word));
        EXPECT_EQ(AtLineEnd(), c.atEnd);
        EXPECT_EQ(Unread(), c.unread);
        if (!c.atEnd) {
            DropInputLine();
            EXPECT_EQ(Unread(), "");
        }
    }
}

}  // namespace
