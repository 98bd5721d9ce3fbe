// The main menu: its layout, and where each typed choice leads.
#include <string>

#include <gtest/gtest.h>

#include "input_waits.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

// Drives the program's main menu through a terminal of its own for each test. StartAtMenu returns
// once the menu is drawn and a line read is pending; only then is a choice typed, and the test
// checks the screen that opens or the exit status. These tests write no student file, so the list
// is empty and the prompt that follows it stands on row 10.
TEST(MainMenu, DrawsEveryLineInPlaceAndWaitsBehindThePrompt) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));

    const struct {
        int row;
        std::string_view text;
    } lines[] = {
        {4, kTitle},
        {5, kRule},
        {6, "1. Add Student Record"},
        {7, "2. Edit Student Record"},
        {8, "3. View Student Record"},
        {9, "4. Delete Student Record"},
        {10, "5. Exit"},
        {11, kRule},
        {13, kMenuPrompt},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(t.cells(10, line.row, static_cast<int>(line.text.size())), line.text)
            << "row " << line.row << "\n"
            << t.screen();
        // The nine columns left of the text are checked apart, since the read from column 10 would
        // miss stray characters there.
        EXPECT_EQ(t.cells(1, line.row, 9), std::string(9, ' ')) << t.screen();
    }
    for (int row : {1, 2, 3, 12, 14, 25}) {
        EXPECT_EQ(t.rowTrimmed(row), "") << "row " << row << "\n" << t.screen();
    }
    // The prompt is 22 characters long and starts in column 10, so the cursor rests in column 32.
    EXPECT_EQ(t.cursor(), (Position{32, 13}));
}

// Every number but 1 to 4 ends the program, and so does anything that is
// not a number; the terminal is left as it was found.
class MenuChoiceThatExits : public testing::TestWithParam<const char*> {};

TEST_P(MenuChoiceThatExits, EndsTheProgramWithStatus0) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(t.enterLine(GetParam()));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    EXPECT_TRUE(t.terminalAsStarted());
}

// "010" is octal 8, and "+" has a sign but no digits.
INSTANTIATE_TEST_SUITE_P(Choices, MenuChoiceThatExits,
                         testing::Values("5", "0", "6", "-1", "abc", "010", "70000", "+"));

TEST(MainMenu, EndOfInputEndsTheProgramWithStatus0) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(t.endInput());
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    EXPECT_TRUE(t.terminalAsStarted());
}

// Choices as the number read takes them: octal, hexadecimal and a sign.
struct OpeningCase {
    const char* typed;
    int column;
    int row;
    std::string_view shown;
};

// GoogleTest finds this by the argument's namespace and names a failing case by its typed text
// rather than by the bytes of the struct.
void PrintTo(const OpeningCase& c, std::ostream* out) {
    *out << '"' << c.typed << '"';
}

class MenuChoiceThatOpens : public testing::TestWithParam<OpeningCase> {};

TEST_P(MenuChoiceThatOpens, ShowsItsScreen) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(t.enterLine(GetParam().typed));
    EXPECT_TRUE(t.waitForText(GetParam().column, GetParam().row, GetParam().shown)) << t.screen();
    EXPECT_EQ(t.cells(10, 4, static_cast<int>(kTitle.size())), kTitle) << t.screen();
}

// A purely decimal read of "0x4" would stop after the 0 and end the program instead of opening the
// delete screen.
INSTANTIATE_TEST_SUITE_P(
    Choices, MenuChoiceThatOpens,
    testing::Values(OpeningCase{"1", 10, 6, "Student Name: "}, OpeningCase{"2", 10, 10, kEditPrompt},
                    OpeningCase{"3", 10, 6, kListHeader}, OpeningCase{"4", 10, 10, kDeletePrompt},
                    OpeningCase{"03", 10, 10, kBackToMenu}, OpeningCase{"0x4", 10, 10, kDeletePrompt},
                    OpeningCase{"+1", 10, 8, "Departement: "}, OpeningCase{"  2", 10, 10, kEditPrompt}));

TEST(MainMenu, ListThenAnyKeyDrawsTheMenuAgain) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    // The up arrow sends three bytes, which have to count as one key.
    for (const char* key : {"x", "\r", "\x1b[A"}) {
        ASSERT_TRUE(t.enterLine("3"));
        ASSERT_TRUE(t.waitForText(10, 10, kBackToMenu)) << t.screen();
        ASSERT_TRUE(t.pressKey(key));
        ASSERT_TRUE(AtMenu(t)) << "after key " << testing::PrintToString(key);
        EXPECT_EQ(t.rowTrimmed(6), "         1. Add Student Record") << t.screen();
    }
    ASSERT_TRUE(t.enterLine("5"));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
    EXPECT_TRUE(t.terminalAsStarted());
}

// What is left on the menu's line feeds the next read without a new line.
TEST(MainMenu, TheRestOfTheLineFeedsTheNextScreen) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    // The 2 opens the edit screen and the 7 left on the line answers its serial number prompt.
    // With no records 7 is out of range, so the refusal appears two rows below the prompt.
    ASSERT_TRUE(t.enterLine("2 7"));
    EXPECT_TRUE(t.waitForText(10, 12, kInvalidEntry)) << t.screen();
    EXPECT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
    ASSERT_TRUE(t.pressKey("k"));
    EXPECT_TRUE(AtMenu(t));
}

}  // namespace
}  // namespace e2e
