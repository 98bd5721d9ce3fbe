// A form (add or edit) whose reads did not all succeed is not saved: the
// screen says why, the student file keeps its bytes, and the failed input
// then ends the program at the menu as usual.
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
    bool passAgain = false;  // add: answer Y once more, in the failed state
};

void PrintTo(const FormCase& c, std::ostream* out) {
    *out << c.name;
}

struct FailureKind {
    const char* name;
    std::vector<std::string> lines;
    Ending ending;
    const char* reason;
};

const FailureKind kFailures[] = {
    {"EndOfInputAtTheName", {}, Ending::kEndOfInputKey, "end of input"},
    {"EndOfInputAtTheAge", {"Ann"}, Ending::kEndOfInputKey, "end of input"},
    {"EndOfInputAtTheDepartment", {"Ann", "20"}, Ending::kEndOfInputKey, "end of input"},
    {"AgeNotANumber", {"Zed", "twenty"}, Ending::kNothing, "not a number"},
    // A number its word goes on past is a typo, not the number's digits
    // and a department.
    {"AgeEightAfterAnOctalZero", {"Zed", "08"}, Ending::kNothing, "not a number"},
    {"AgeNineInOctal", {"Zed", "019"}, Ending::kNothing, "not a number"},
    {"AgeWithLettersBehind", {"Zed", "20abc"}, Ending::kNothing, "not a number"},
    {"AgeHexPrefixAlone", {"Zed", "0x"}, Ending::kNothing, "not a number"},
    {"HangUpAtTheAge", {"Ann"}, Ending::kHangUp, ""},
};

// Every failure on both screens, and on the add screen one more pass in the
// failed state (the edit screen has none: its next step is the menu).
std::vector<FormCase> AllCases() {
    std::vector<FormCase> cases;
    for (const FailureKind& f : kFailures) {
        for (Screen screen : {Screen::kAdd, Screen::kEdit}) {
            const std::string prefix = screen == Screen::kAdd ? "Add" : "Edit";
            cases.push_back({prefix + f.name, screen, f.lines, f.ending, f.reason});
        }
    }
    cases.push_back({"AddPassInTheFailedStateAfterEndOfInput",
                     Screen::kAdd,
                     {"Ann"},
                     Ending::kEndOfInputKey,
                     "end of input",
                     true});
    cases.push_back({"AddPassInTheFailedStateAfterNotANumber",
                     Screen::kAdd,
                     {"Ann", "x"},
                     Ending::kNothing,
                     "not a number",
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
    if (c.screen == Screen::kAdd) {
        ASSERT_TRUE(t.waitForText(10, 11, kAddAnother)) << t.screen();
        ASSERT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
        EXPECT_EQ(t.cells(10, 10, static_cast<int>(message.size())), message) << t.screen();
        if (c.passAgain) {
            ASSERT_TRUE(t.pressKey("Y"));
            ASSERT_TRUE(t.waitFor([&] { return Occurrences(t.output(), kAddAnother) == 2; })) << t.screen();
            ASSERT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
            EXPECT_EQ(Occurrences(t.output(), message), 2u) << t.screen();
            EXPECT_EQ(t.cells(10, 10, static_cast<int>(message.size())), message) << t.screen();
        }
        ASSERT_TRUE(t.pressKey("n"));
    } else {
        const std::string full = "Record not saved (" + c.reason + "). Press any key to return to Main Menu";
        ASSERT_TRUE(t.waitForText(10, 12, full)) << t.screen();
        ASSERT_TRUE(t.pressKey("x"));
    }
    // The input stays failed, so the menu ends the program.
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    EXPECT_TRUE(t.terminalAsStarted());
    EXPECT_EQ(t.readStudentFile(), before);
}

INSTANTIATE_TEST_SUITE_P(Forms, FailedForm, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<FormCase>& param) { return param.param.name; });

}  // namespace
}  // namespace e2e
