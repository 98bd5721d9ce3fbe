// A form (add or edit) that cannot be saved as typed is not saved: the
// screen says why, naming the word that was no number, and the student
// file keeps its bytes. A refused answer costs its line only: the menu
// comes back and waits; only the end of input ends the program there.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_waits.h"
#include "sanitizer_options.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

enum class Screen {
    kAdd,
    kEdit
};

// How the input runs out after the typed lines.
enum class Ending {
    kEndOfInputKey,  // the end-of-file key at the start of a line
    kHangUp,         // the terminal goes away
    kNothing,        // the typed lines fail by themselves
};

struct FormCase {
    std::string name;
    Screen screen;
    std::vector<std::string> lines;  // typed into the form, each ended by Enter
    Ending ending;
    std::string reason;      // in "Record not saved (REASON)"
    bool passAgain = false;  // add: answer Y once more
};

void PrintTo(const FormCase& c, std::ostream* out) {
    *out << c.name;
}

struct FailureKind {
    const char* name;
    std::vector<std::string> lines;
    Ending ending;
    std::string reason;
};

const FailureKind kFailures[] = {
    {"EndOfInputAtTheName", {}, Ending::kEndOfInputKey, "end of input"},
    {"EndOfInputAtTheAge", {"Ann"}, Ending::kEndOfInputKey, "end of input"},
    {"EndOfInputAtTheDepartment", {"Ann", "20"}, Ending::kEndOfInputKey, "end of input"},
    {"AgeNotANumber", {"Zed", "twenty"}, Ending::kNothing, "the age \"twenty\" is not a number"},
    // A number its word goes on past is a typo, not the number's digits
    // and a department.
    {"AgeEightAfterAnOctalZero", {"Zed", "08"}, Ending::kNothing, "the age \"08\" is not a number"},
    {"AgeNineInOctal", {"Zed", "019"}, Ending::kNothing, "the age \"019\" is not a number"},
    {"AgeWithLettersBehind", {"Zed", "20abc"}, Ending::kNothing, "the age \"20abc\" is not a number"},
    {"AgeHexPrefixAlone", {"Zed", "0x"}, Ending::kNothing, "the age \"0x\" is not a number"},
    // The second word of a name is where the age should be.
    {"NameOfTwoWords", {"Ann Smith"}, Ending::kNothing, "the age \"Smith\" is not a number"},
    // A word too long for its row is cut after 20 columns, at a whole
    // character.
    {"LongWordForTheAge",
     {"Zed", "\xc3\xa9" + std::string(30, 'x')},
     Ending::kNothing,
     "the age \"\xc3\xa9" + std::string(19, 'x') + "...\" is not a number"},
    {"DepartmentOfTwoWords",
     {"Ann", "20", "Computer Science"},
     Ending::kNothing,
     "the department is one word"},
    {"NameTooLong", {std::string(64, 'n'), "20", "CS"}, Ending::kNothing, "the name is longer than 63 bytes"},
    {"HangUpAtTheAge", {"Ann"}, Ending::kHangUp, ""},
};

// Every failure on both screens; on the add screen, one more pass after a
// refused form, which saves.
std::vector<FormCase> AllCases() {
    std::vector<FormCase> cases;
    for (const FailureKind& f : kFailures) {
        for (Screen screen : {Screen::kAdd, Screen::kEdit}) {
            const std::string prefix = screen == Screen::kAdd ? "Add" : "Edit";
            cases.push_back({prefix + f.name, screen, f.lines, f.ending, f.reason});
        }
    }
    cases.push_back(
        {"AddPassAfterEndOfInput", Screen::kAdd, {"Ann"}, Ending::kEndOfInputKey, "end of input", true});
    cases.push_back({"AddPassAfterNotANumber",
                     Screen::kAdd,
                     {"Ann", "x"},
                     Ending::kNothing,
                     "the age \"x\" is not a number",
                     true});
    return cases;
}

size_t Occurrences(std::string_view haystack, std::string_view needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

class FailedForm : public testing::TestWithParam<FormCase> {};

TEST_P(FailedForm, IsNotSavedAndSaysWhy) {
    const FormCase& c = GetParam();
    const std::vector<StudentRecord> records = NumberedRecords(2);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, c.screen == Screen::kEdit ? &records : nullptr, ForHangUps()));
    const std::optional<std::string> before = t.readStudentFile();

    if (c.screen == Screen::kAdd) {
        ASSERT_TRUE(t.enterLine("1"));
    } else {
        ASSERT_TRUE(t.enterLine("2"));
        ASSERT_TRUE(t.waitForText(10, 12, kEditPrompt)) << t.screen();
        ASSERT_TRUE(t.enterLine("2"));
    }
    ASSERT_TRUE(t.waitForText(10, 8, "Departement: ")) << t.screen();
    for (const std::string& line : c.lines) {
        ASSERT_TRUE(t.enterLine(line)) << t.screen();
    }
    if (c.ending == Ending::kHangUp) {
        ASSERT_TRUE(t.waitForRead(ReadMode::Line)) << t.screen();
        t.hangUp();
        EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
        EXPECT_EQ(t.readStudentFile(), before);
        EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
        return;
    }
    if (c.ending == Ending::kEndOfInputKey) {
        ASSERT_TRUE(t.waitForRead(ReadMode::Line)) << t.screen();
        ASSERT_TRUE(t.endInput());
    }

    const std::string message = "Record not saved (" + c.reason + ").";
    const bool inputEnded = c.ending == Ending::kEndOfInputKey;
    std::optional<std::string> after = before;
    if (c.screen == Screen::kAdd) {
        ASSERT_TRUE(t.waitForText(10, 11, kAddAnother)) << t.screen();
        ASSERT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
        EXPECT_TRUE(ShowsAt(t, 10, 10, message)) << t.screen();
        if (c.passAgain && inputEnded) {
            // At the end of input every pass fails the same way.
            ASSERT_TRUE(t.pressKey("Y"));
            ASSERT_TRUE(t.waitFor([&] { return Occurrences(t.output(), kAddAnother) == 2; })) << t.screen();
            ASSERT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
            EXPECT_EQ(Occurrences(t.output(), message), 2u) << t.screen();
        } else if (c.passAgain) {
            // The input goes on: a new form reads lines of its own, and saves.
            ASSERT_TRUE(t.pressKey("Y"));
            ASSERT_TRUE(t.waitFor([&] { return Occurrences(t.output(), "Student Name: ") == 2; }));
            ASSERT_TRUE(t.enterLine("Bob") && t.enterLine("30") && t.enterLine("Law"));
            ASSERT_TRUE(t.waitFor([&] { return Occurrences(t.output(), kAddAnother) == 2; })) << t.screen();
            EXPECT_EQ(t.rowTrimmed(10), "") << t.screen();
            after = studentFileBytes({{"Bob", 30, "Law"}});
        }
        ASSERT_TRUE(t.pressKey("n"));
    } else {
        const std::string full = "Record not saved (" + c.reason + "). Press any key to return to Main Menu";
        // The longer messages wrap onto the next row, as every long one does.
        ASSERT_TRUE(t.waitFor([&] { return ShowsAt(t, 10, 12, full); })) << t.screen();
        ASSERT_TRUE(t.pressKey("x"));
    }
    if (inputEnded) {
        // The input stays ended, so the menu ends the program.
        EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    } else {
        ASSERT_TRUE(AtMenu(t));
        ASSERT_TRUE(t.enterLine("5"));
        EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    }
    EXPECT_TRUE(t.terminalAsStarted());
    EXPECT_EQ(t.readStudentFile(), after);
}

INSTANTIATE_TEST_SUITE_P(Forms, FailedForm, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<FormCase>& param) { return param.param.name; });

}  // namespace
}  // namespace e2e
