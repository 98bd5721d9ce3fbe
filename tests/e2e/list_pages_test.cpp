// The record list on a terminal too short for it: a page at a time, each
// page but the last waiting for a key, on the list screen and on the edit
// and delete screens, which start with the list; and never so for a script.
// On the edit and delete screens a digit at a pause is the start of the
// serial number instead; a terminal made smaller at a pause gets pages that
// fit it.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace e2e {
namespace {

enum class ListScreen {
    kView,
    kEdit,
    kDelete
};

struct PageCase {
    int rows;  // the terminal's height
    int count;
    ListScreen screen;
};

const char* NameOf(ListScreen screen) {
    switch (screen) {
    case ListScreen::kView:
        return "View";
    case ListScreen::kEdit:
        return "Edit";
    case ListScreen::kDelete:
        return "Delete";
    }
    return "";
}

std::string CaseName(const testing::TestParamInfo<PageCase>& info) {
    return std::string(NameOf(info.param.screen)) + std::to_string(info.param.count) + "RecordsOn" +
           std::to_string(info.param.rows) + "Rows";
}

// The page drawn now: records `first` + 1 on from row 8 under the heading,
// each with its serial number in the whole list, the closing rule, and a
// blank row below it.
void ExpectPage(const ProgramOnTerminal& t, const std::vector<StudentRecord>& records, int first, int rows) {
    EXPECT_EQ(t.cells(10, 4, static_cast<int>(kTitle.size())), kTitle) << t.screen();
    EXPECT_EQ(t.cells(10, 6, static_cast<int>(kListHeader.size())), kListHeader) << t.screen();
    EXPECT_EQ(t.rowTrimmed(7), std::string(9, ' ') + std::string(kRule)) << t.screen();
    for (int k = 0; k < rows; ++k) {
        EXPECT_EQ(t.rowTrimmed(8 + k), ListedRow(first + k + 1, records[static_cast<size_t>(first + k)]))
            << t.screen();
    }
    EXPECT_EQ(t.rowTrimmed(8 + rows), std::string(9, ' ') + std::string(kRule)) << t.screen();
    EXPECT_EQ(t.rowTrimmed(9 + rows), "") << t.screen();
}

class ListPages : public testing::TestWithParam<PageCase> {};

// The first pause is answered with an arrow key, which must count as one key
// and leave nothing behind for the next pause or the serial number's line.
TEST_P(ListPages, ShowEveryRecordAndLeaveTheCallerTheLastPage) {
    const PageCase& c = GetParam();
    const std::vector<StudentRecord> records = NumberedRecords(c.count);
    ProgramOnTerminal t;
    StartOptions options;
    options.rows = c.rows;
    ASSERT_TRUE(StartAtMenu(t, &records, options));

    const char* choice = c.screen == ListScreen::kView ? "3" : c.screen == ListScreen::kEdit ? "2" : "4";
    const std::string_view prompt = c.screen == ListScreen::kView   ? kBackToMenu
                                    : c.screen == ListScreen::kEdit ? kEditPrompt
                                                                    : kDeletePrompt;
    ASSERT_TRUE(t.enterLine(choice));
    const int perPage = 10 + c.count > c.rows ? std::max(1, c.rows - 10) : c.count;
    int first = 0;
    for (; c.count - first > perPage; first += perPage) {
        const std::string pause = PagePause(first + 1, first + perPage, c.count);
        ASSERT_TRUE(t.waitForText(10, 10 + perPage, pause)) << t.screen();
        ASSERT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
        EXPECT_EQ(t.cursor(), (Position{10 + static_cast<int>(pause.size()), 10 + perPage}));
        ExpectPage(t, records, first, perPage);
        ASSERT_TRUE(t.pressKey(first == 0 ? "\x1b[B" : "x"));
    }
    const int last = c.count - first;
    ASSERT_TRUE(t.waitForText(10, 10 + last, prompt)) << t.screen();
    ASSERT_TRUE(t.waitForRead(c.screen == ListScreen::kView ? ReadMode::Key : ReadMode::Line)) << t.screen();
    EXPECT_EQ(t.cursor(), (Position{10 + static_cast<int>(prompt.size()), 10 + last}));
    ExpectPage(t, records, first, last);
    EXPECT_EQ(t.output().find("Press any key for more") != std::string::npos, 10 + c.count > c.rows);

    // The serial number picks from the whole list: the first record, on no
    // page still shown when there were pages.
    std::vector<StudentRecord> expected = records;
    if (c.screen == ListScreen::kView) {
        ASSERT_TRUE(t.pressKey("x"));
    } else if (c.screen == ListScreen::kEdit) {
        ASSERT_TRUE(t.enterLine("1"));
        ASSERT_TRUE(t.waitForText(10, 6, "Student Name: ")) << t.screen();
        ASSERT_TRUE(t.enterLine("Zed") && t.enterLine("42") && t.enterLine("Art"));
        ASSERT_TRUE(t.waitForText(10, 12, "Record updated. Press any key to return to Main Menu"))
            << t.screen();
        ASSERT_TRUE(t.pressKey("x"));
        expected[0] = {"Zed", 42, "Art"};
    } else {
        ASSERT_TRUE(t.enterLine("1"));
        ASSERT_TRUE(t.waitFor([&] {
            return Shows(t, "Record deleted. Press any key to return to Main Menu");
        })) << t.screen();
        ASSERT_TRUE(t.pressKey("x"));
        expected.erase(expected.begin());
    }
    ASSERT_TRUE(AtMenu(t));
    EXPECT_EQ(RecordsInFile(t), expected);
}

std::vector<PageCase> AllPageCases() {
    std::vector<PageCase> cases;
    for (ListScreen screen : {ListScreen::kView, ListScreen::kEdit, ListScreen::kDelete}) {
        for (int rows : {24, 25, 50}) {
            for (int count : {15, 16, 40, 100}) {
                cases.push_back({rows, count, screen});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Heights, ListPages, testing::ValuesIn(AllPageCases()), CaseName);

// A line typed at a pause of the edit or delete list, 40 records on 25
// rows (pages of 15): `keys` after the first digit, each typed as one key,
// with kErase and kKill standing for the terminal's erase and kill keys,
// whatever they are; Enter follows.
struct PickCase {
    const char* name;
    ListScreen screen;
    int pause;  // 1 or 2: the page whose pause the line is typed at
    const char* first;
    std::vector<std::string> keys;
    std::string echoed;  // what stands behind the prompt before Enter
    int serial;          // the record picked
    const char* stty;    // settings the terminal is given first, or nullptr
};

void PrintTo(const PickCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kErase = "<erase>";
const std::string kKill = "<kill>";

class PickAtPause : public testing::TestWithParam<PickCase> {};

// The key `key` of a case, with the erase and kill keys made the terminal's.
std::string OnTerminal(const ProgramOnTerminal& t, const std::string& key) {
    const std::optional<termios> settings = t.terminalSettings();
    if (key == kErase || key == kKill) {
        return settings ? std::string(1, static_cast<char>(settings->c_cc[key == kErase ? VERASE : VKILL]))
                        : std::string();
    }
    return key;
}

TEST_P(PickAtPause, PicksTheRecordWhoseNumberIsTypedThere) {
    const PickCase& c = GetParam();
    const std::vector<StudentRecord> records = NumberedRecords(40);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records,
                            c.stty != nullptr ? Wrapped(std::string("stty ") + c.stty) : StartOptions{}));
    ASSERT_TRUE(t.enterLine(c.screen == ListScreen::kEdit ? "2" : "4"));
    const std::string_view prompt = c.screen == ListScreen::kEdit ? kEditPrompt : kDeletePrompt;
    const int first = (c.pause - 1) * 15;
    for (int page = 1; page < c.pause; ++page) {
        ASSERT_TRUE(t.waitForText(10, 25, PagePause(page * 15 - 14, page * 15, 40))) << t.screen();
        ASSERT_TRUE(t.pressKey("x"));
    }
    ASSERT_TRUE(t.waitForText(10, 25, PagePause(first + 1, first + 15, 40))) << t.screen();
    ASSERT_TRUE(t.pressKey(c.first));

    // The prompt stands where the last page's would, on the pause's row
    // cleared, with the digit behind it; the page stays.
    const std::string line = std::string(9, ' ') + std::string(prompt) + c.first;
    ASSERT_TRUE(t.waitFor([&] { return t.rowTrimmed(25) == line; })) << t.screen();
    ASSERT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
    EXPECT_EQ(t.cursor(), (Position{static_cast<int>(line.size()) + 1, 25}));
    ExpectPage(t, records, first, 15);
    for (const std::string& key : c.keys) {
        ASSERT_TRUE(t.pressKey(OnTerminal(t, key)));
    }
    const std::string echoed = std::string(9, ' ') + std::string(prompt) + c.echoed;
    ASSERT_TRUE(t.waitForRead(ReadMode::Key));
    ASSERT_TRUE(t.waitFor([&] { return t.rowTrimmed(25) == echoed; })) << t.screen();
    EXPECT_EQ(t.cursor(), (Position{static_cast<int>(echoed.size()) + 1, 25}));
    ASSERT_TRUE(t.pressKey("\r"));

    std::vector<StudentRecord> expected = records;
    const auto picked = static_cast<size_t>(c.serial - 1);
    if (c.screen == ListScreen::kEdit) {
        ASSERT_TRUE(t.waitForText(10, 6, "Student Name: ")) << t.screen();
        ASSERT_TRUE(t.enterLine("Zed") && t.enterLine("42") && t.enterLine("Art"));
        ASSERT_TRUE(t.waitForText(10, 12, "Record updated. Press any key to return to Main Menu"))
            << t.screen();
        expected[picked] = {"Zed", 42, "Art"};
    } else {
        ASSERT_TRUE(t.waitFor([&] {
            return Shows(t, "Record deleted. Press any key to return to Main Menu");
        })) << t.screen();
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(picked));
    }
    ASSERT_TRUE(t.pressKey("x"));
    ASSERT_TRUE(AtMenu(t));
    EXPECT_EQ(RecordsInFile(t), expected);
}

const PickCase kPickCases[] = {
    {"DeleteAtTheSecondPause", ListScreen::kDelete, 2, "2", {"7"}, "27", 27, nullptr},
    {"EditAtTheFirstPause", ListScreen::kEdit, 1, "3", {}, "3", 3, nullptr},
    {"EraseTheFirstDigit", ListScreen::kDelete, 1, "2", {kErase, "7"}, "7", 7, nullptr},
    {"EraseWithCtrlH", ListScreen::kEdit, 2, "2", {"\x08", "7"}, "7", 7, nullptr},
    {"KillTheLine", ListScreen::kEdit, 2, "2", {"5", kKill, "9"}, "9", 9, nullptr},
    // Erase and kill keys set otherwise, and DEL, which erases too.
    {"TheTerminalsOwnEraseAndKill",
     ListScreen::kDelete,
     1,
     "2",
     {"5", kErase, "3", kKill, "1", "\x7f", "8"},
     "8",
     8,
     "erase '^X' kill '^Y'"},
    {"ArrowsAndControlsIgnored",
     ListScreen::kDelete,
     1,
     "3",
     {"\x1b[D", "\x01", "\t", "5"},
     "35",
     35,
     nullptr},
    {"WideCharacterErasedWhole",
     ListScreen::kDelete,
     2,
     "1",
     {"\xe7\x95\x8c", kErase, "2"},
     "12",
     12,
     nullptr},
};

std::string PickCaseName(const testing::TestParamInfo<PickCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Lines, PickAtPause, testing::ValuesIn(kPickCases), PickCaseName);

// Starts the program on `records` (40 of them) and opens the list of menu
// choice `choice`, up to its first pause.
testing::AssertionResult AtFirstPause(ProgramOnTerminal& t, const std::vector<StudentRecord>& records,
                                      const char* choice) {
    if (!StartAtMenu(t, &records) || !t.enterLine(choice)) {
        return testing::AssertionFailure() << "no list: " << t.screen();
    }
    if (!t.waitForText(10, 25, PagePause(1, 15, 40))) {
        return testing::AssertionFailure() << "no first pause: " << t.screen();
    }
    return testing::AssertionSuccess();
}

// A line begun at a pause and cut short by a hang-up picks nothing: the
// program ends as at any end of input, the file as it was.
TEST(ListPages, AHangUpInALineBegunAtAPauseDeletesNothing) {
    const std::vector<StudentRecord> records = NumberedRecords(40);
    ProgramOnTerminal t;
    ASSERT_TRUE(AtFirstPause(t, records, "4"));
    ASSERT_TRUE(t.pressKey("2"));
    ASSERT_TRUE(t.waitForText(10, 25, std::string(kDeletePrompt) + "2")) << t.screen();
    ASSERT_TRUE(t.pressKey("7"));
    ASSERT_TRUE(t.waitForText(10, 25, std::string(kDeletePrompt) + "27")) << t.screen();
    ASSERT_TRUE(t.waitForRead(ReadMode::Key));
    t.hangUp();
    ASSERT_TRUE(t.waitForExit().has_value());
    EXPECT_EQ(RecordsInFile(t), records);
}

// On the list itself a digit is a key like any other: it turns the page.
TEST(ListPages, ADigitTurnsThePageOfTheViewList) {
    const std::vector<StudentRecord> records = NumberedRecords(40);
    ProgramOnTerminal t;
    ASSERT_TRUE(AtFirstPause(t, records, "3"));
    ASSERT_TRUE(t.pressKey("2"));
    ASSERT_TRUE(t.waitForText(10, 25, PagePause(16, 30, 40))) << t.screen();
    ASSERT_TRUE(t.waitForRead(ReadMode::Key));
    ExpectPage(t, records, 15, 15);
    ASSERT_TRUE(t.pressKey("7"));
    ASSERT_TRUE(t.waitForText(10, 20, kBackToMenu)) << t.screen();
    ExpectPage(t, records, 30, 10);
}

// The terminal is measured for each page: one made smaller at a pause gets
// pages of its new height, and one made taller the rest of the list at once.
TEST(ListPages, EachPageFitsTheTerminalAsItIsThen) {
    const std::vector<StudentRecord> records = NumberedRecords(40);
    ProgramOnTerminal t;
    ASSERT_TRUE(AtFirstPause(t, records, "3"));
    ASSERT_TRUE(t.waitForRead(ReadMode::Key));
    ASSERT_TRUE(t.resize(15));
    ASSERT_TRUE(t.pressKey("x"));
    ASSERT_TRUE(t.waitForText(10, 15, PagePause(16, 20, 40))) << t.screen();
    ASSERT_TRUE(t.waitForRead(ReadMode::Key));
    ExpectPage(t, records, 15, 5);
    ASSERT_TRUE(t.resize(30));
    ASSERT_TRUE(t.pressKey("x"));
    ASSERT_TRUE(t.waitForText(10, 30, kBackToMenu)) << t.screen();
    ExpectPage(t, records, 20, 20);
}

// A script gets the list whole, as before there were pages, and no line of
// it is taken as the key for a page: input from a pipe on a terminal of 25
// rows, and no terminal at all.
TEST(ListPages, NeverForAScript) {
    const std::vector<StudentRecord> records = NumberedRecords(40);
    const std::string script = "3\n\n2\n40\nZed\n42\nArt\n\n5\n";
    std::vector<StudentRecord> expected = records;
    expected[39] = {"Zed", 42, "Art"};

    ProgramOnTerminal piped;
    ASSERT_TRUE(piped.writeStudentFile(studentFileBytes(records)));
    StartOptions options;
    options.inputFromPipe = true;
    ASSERT_TRUE(piped.start(options));
    ASSERT_TRUE(piped.type(script));
    ASSERT_TRUE(piped.endInput());
    EXPECT_EQ(piped.waitForExit(), ExitStatus::exited(0)) << piped.screen();
    EXPECT_EQ(piped.output().find("Press any key for more"), std::string::npos);
    EXPECT_NE(piped.output().find("Name40"), std::string::npos);
    EXPECT_EQ(RecordsInFile(piped), expected);

    ProgramOnTerminal alone;
    ASSERT_TRUE(alone.writeStudentFile(studentFileBytes(records)));
    const std::optional<CommandResult> run = alone.runCommand({}, script);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->status, ExitStatus::exited(0));
    EXPECT_EQ(run->out.find("Press any key for more"), std::string::npos);
    EXPECT_NE(run->out.find("Name40"), std::string::npos);
    EXPECT_EQ(RecordsInFile(alone), expected);
}

}  // namespace
}  // namespace e2e
