// The record list: its table, where each value lands, and what follows it.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_waits.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

class ListOf : public testing::TestWithParam<int> {};

TEST_P(ListOf, PlacesEveryValueAndTheClosingRuleAndPrompt) {
    const std::vector<StudentRecord> records = NumberedRecords(GetParam());
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    ASSERT_TRUE(ShowList(t, records.size()));

    EXPECT_EQ(t.cells(10, 4, static_cast<int>(kTitle.size())), kTitle);
    EXPECT_EQ(t.cells(10, 6, static_cast<int>(kListHeader.size())), kListHeader);
    EXPECT_EQ(t.cells(10, 7, static_cast<int>(kRule.size())), kRule);
    for (size_t i = 0; i < records.size(); ++i) {
        const int row = 8 + static_cast<int>(i);
        EXPECT_EQ(t.rowTrimmed(row), ListedRow(static_cast<int>(i) + 1, records[i])) << t.screen();
    }
    const int after = 8 + static_cast<int>(records.size());
    EXPECT_EQ(t.rowTrimmed(after), std::string(9, ' ') + std::string(kRule)) << t.screen();
    EXPECT_EQ(t.rowTrimmed(after + 1), "") << t.screen();
    EXPECT_EQ(t.cursor(), (Position{10 + static_cast<int>(kBackToMenu.size()), after + 2}));
}

INSTANTIATE_TEST_SUITE_P(Counts, ListOf, testing::Values(0, 1, 3, 15));

// A name is shown in at most 18 columns, so a blank always stands before
// the age at column 33, and a department in at most 39, up to column 80 and
// no further. A text cut to fit ends in "…" in its last column; one that
// fits is written as it is. Columns are counted as the text is shown: a
// wide character takes two, a "?" for a control or a stray byte one. One
// record a case, all in one listing; each case gives the bytes the list
// writes for the name and the department.
TEST(RecordList, KeepsALongTextInItsColumns) {
    struct ColumnCase {
        const char* what;
        StudentRecord record;
        std::string shownName;
        std::string shownDept;
    };
    const std::string han = "\xe5\xad\xa6";  // 学, two columns
    const std::string ellipsis = "\xe2\x80\xa6";
    const std::string name18 = "Maximilian-Alexand";
    const std::string name40 = "Maximilian-Alexander-von-Hohenzollern-XV";
    const std::string dept39 = "Department-of-Electrical-Engineering-CS";
    const std::string dept63 = std::string(63, 'D');
    const std::vector<ColumnCase> cases = {
        {"name of 18 columns", {name18, 20, "CS"}, name18, "CS"},
        {"name of 19 columns", {name18 + "e", 20, "CS"}, "Maximilian-Alexan" + ellipsis, "CS"},
        {"name of 40 columns", {name40, 20, "CS"}, "Maximilian-Alexan" + ellipsis, "CS"},
        {"wide name of 18 columns", {Repeated(han, 9), 20, "CS"}, Repeated(han, 9), "CS"},
        {"wide name cut inside a character",
         {Repeated(han, 10), 20, "CS"},
         Repeated(han, 8) + ellipsis,
         "CS"},
        {"wide character over the limit",
         {"a" + Repeated(han, 9), 20, "CS"},
         "a" + Repeated(han, 8) + ellipsis,
         "CS"},
        {"controls, each one column",
         {std::string(20, '\x07'), 20, "CS"},
         std::string(17, '?') + ellipsis,
         "CS"},
        {"department of 39 columns", {"Ann", 20, dept39}, "Ann", dept39},
        {"department of 63 columns", {"Ann", 20, dept63}, "Ann", std::string(38, 'D') + ellipsis},
        {"wide department", {"Ann", 20, Repeated(han, 20)}, "Ann", Repeated(han, 19) + ellipsis},
    };
    std::vector<StudentRecord> records;
    for (const ColumnCase& c : cases) {
        records.push_back(c.record);
    }
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    const std::optional<std::string> before = t.readStudentFile();
    ASSERT_TRUE(ShowList(t, records.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const ColumnCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const int row = 8 + static_cast<int>(i);
        const std::string at = "\x1b[" + std::to_string(row) + ";";
        // What reaches the terminal, byte for byte, between the cursor moves.
        EXPECT_NE(
            t.output().find(at + "14H" + c.shownName + at + "33H20" + at + "42H" + c.shownDept + "\x1b["),
            std::string::npos);
        EXPECT_EQ(ListedName(t, row), c.shownName) << t.screen();
        EXPECT_EQ(t.cells(32, row, 3), " 20") << t.screen();
        std::string dept = t.cells(42, row, 39);
        dept.erase(dept.find_last_not_of(' ') + 1);
        EXPECT_EQ(dept, c.shownDept) << t.screen();
        // A department run past column 80 would wrap to the next row's start.
        EXPECT_EQ(t.cells(1, row + 1, 9), std::string(9, ' ')) << t.screen();
    }
    EXPECT_EQ(t.readStudentFile(), before);
}

// An age text long enough to reach column 42 is overwritten there by the
// department, as every value is written at its column.
TEST(RecordList, TheDepartmentOverwritesALongAge) {
    const std::vector<StudentRecord> records = {{"Bo", -2147483647 - 1, "Maths"}};
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    ASSERT_TRUE(ShowList(t, records.size()));
    EXPECT_EQ(t.cells(14, 8, 33), "Bo" + std::string(17, ' ') + "-21474836Maths") << t.screen();
}

// No byte from the file can reach the terminal as a command, and a field
// without its NUL is never read past its 64 bytes.
TEST(RecordList, ShowsControlBytesAsQuestionMarksAndStopsAtTheField) {
    std::string escapeName = "A\x1b[2JB\x07";
    std::string noNul(64, 'N');
    std::vector<StudentRecord> records = {
        {escapeName, 1,
         "C\xc2\x9b"
         "D"},
        {"Zo\xc3\xab", 2, noNul},
    };
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    ASSERT_TRUE(ShowList(t, records.size()));
    EXPECT_EQ(t.cells(14, 8, 8), "A?[2JB? ") << t.screen();
    EXPECT_EQ(t.cells(42, 8, 4), "C?D ") << t.screen();
    EXPECT_EQ(t.cells(14, 9, 4), "Zoë ") << t.screen();
    EXPECT_EQ(t.cells(42, 9, 39), std::string(38, 'N') + "\xe2\x80\xa6") << t.screen();
    EXPECT_EQ(t.cells(10, 4, static_cast<int>(kTitle.size())), kTitle) << t.screen();
    EXPECT_EQ(t.output().find("\x1b[2JB"), std::string::npos);
}

// What the list shows for the bytes a file may hold: well-formed UTF-8
// characters that are no controls as they are, and "?" for each control and
// for each byte of anything else. One record a case, all in one listing.
TEST(RecordList, ShowsOnlyWellFormedCharactersThatAreNoControls) {
    struct ShownCase {
        const char* what;
        std::string stored;
        std::string shown;
    };
    const std::vector<ShownCase> cases = {
        {"8-bit CSI",
         "A\x9b"
         "2J",
         "A?2J"},
        {"8-bit OSC and ST",
         "\x9d"
         "0;x\x9c",
         "?0;x?"},
        {"CSI in UTF-8",
         "\xc2\x9b"
         "2J",
         "?2J"},
        {"C0 and DEL", "a\x1b\x07\x7f", "a???"},
        {"stray continuation byte", "\xa9z", "?z"},
        {"cut character", "\xe2\x82z", "??z"},
        {"overlong form", "\xc0\xaf", "??"},
        {"surrogate", "\xed\xa0\x80", "???"},
        {"F5 to FF", "\xf5\xff", "??"},
        {"well-formed", "Zo\xc3\xab\xce\xa9", "Zo\xc3\xab\xce\xa9"},
    };
    std::vector<StudentRecord> records;
    for (const ShownCase& c : cases) {
        records.push_back({c.stored, 1, "D"});
    }
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    const std::optional<std::string> before = t.readStudentFile();
    ASSERT_TRUE(ShowList(t, records.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(ListedName(t, 8 + static_cast<int>(i)), cases[i].shown) << t.screen();
    }
    EXPECT_EQ(t.output().find('\x9b'), std::string::npos);
    EXPECT_EQ(t.output().find('\x9d'), std::string::npos);
    EXPECT_EQ(t.output().find('\x07'), std::string::npos);
    EXPECT_EQ(t.readStudentFile(), before);
}

// Through a pipe there is no last row: every record of a long list gets a
// cursor move to its own row, so a script that keeps the output finds each
// on a row of its own.
TEST(RecordList, ThroughAPipeEveryRowIsPlaced) {
    const std::vector<StudentRecord> records = NumberedRecords(40);
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(records)));
    const std::optional<CommandResult> run = t.runCommand({}, "3\n\n5\n");
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->status, ExitStatus::exited(0));
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string at = "\x1b[" + std::to_string(8 + i) + ";";
        const StudentRecord& r = records[i];
        EXPECT_NE(run->out.find(at + "10H" + std::to_string(i + 1) + at + "14H" + r.name + at + "33H" +
                                std::to_string(r.age) + at + "42H" + r.dept),
                  std::string::npos)
            << "record " << i + 1;
    }
    EXPECT_NE(run->out.find("\x1b[48;10H" + std::string(kRule)), std::string::npos);
}

TEST(RecordList, ShowsTheFileAsItIsNowNotAsItWasLoaded) {
    std::vector<StudentRecord> records = NumberedRecords(2);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    ASSERT_TRUE(ShowList(t, 2));
    ASSERT_TRUE(t.pressKey("x"));
    ASSERT_TRUE(AtMenu(t));

    records = {{"Changed", 44, "Elsewhere"}};
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(records)));
    ASSERT_TRUE(ShowList(t, 1));
    EXPECT_EQ(t.cells(14, 8, 7), "Changed") << t.screen();
    EXPECT_EQ(t.rowTrimmed(9), std::string(9, ' ') + std::string(kRule)) << t.screen();
}

TEST(RecordList, FileWithAPartRecordListsTheWholeOnes) {
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(NumberedRecords(2)) + std::string(36, 'x')));
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(ShowList(t, 2));
    EXPECT_EQ(t.cells(14, 9, 5), "Name2") << t.screen();
}

}  // namespace
}  // namespace e2e
