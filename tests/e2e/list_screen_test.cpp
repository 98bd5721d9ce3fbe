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

TEST(RecordList, WritesValuesUncutSoLaterColumnsOverwriteThem) {
    const std::vector<StudentRecord> records = {
        {"Abcdefghijklmnopqrstuvwxyz", 20, "CS"},  // runs into the age's column
        {"Bo", -2147483647 - 1, "Maths"},          // an age text reaching column 42
    };
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    ASSERT_TRUE(ShowList(t, records.size()));
    // Columns 14 to 32 keep the name; the age lands on 33, the department on 42.
    EXPECT_EQ(t.cells(14, 8, 30), "Abcdefghijklmnopqrs20vwxyz  CS") << t.screen();
    EXPECT_EQ(t.cells(14, 9, 33), "Bo" + std::string(17, ' ') + "-21474836Maths") << t.screen();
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
    EXPECT_EQ(t.cells(42, 9, 39), std::string(39, 'N')) << t.screen();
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
