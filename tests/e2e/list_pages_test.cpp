// The record list on a terminal too short for it: a page at a time, each
// page but the last waiting for a key, on the list screen and on the edit
// and delete screens, which start with the list; and never so for a script.
#include <algorithm>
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
