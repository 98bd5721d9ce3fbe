// The edit-record and delete-record screens: choosing a record by its serial
// number from a fresh listing, what each does to the file, and where each
// places its closing message.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "input_waits.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

inline constexpr std::string_view kUpdated = "Record updated. Press any key to return to Main Menu";
inline constexpr std::string_view kDeleted = "Record deleted. Press any key to return to Main Menu";

// Opens a screen from the menu and waits for its serial-number prompt, typed
// at column 10 of the second row below the list.
testing::AssertionResult OpenAndWaitForSerial(ProgramOnTerminal& t, const char* choice,
                                              std::string_view prompt, size_t count) {
    const int row = 10 + static_cast<int>(count);
    if (t.enterLine(choice) && t.waitForText(10, row, prompt) && t.waitForRead(ReadMode::Line) &&
        t.waitForCursor(10 + static_cast<int>(prompt.size()), row)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no prompt on row " << row << "\n" << t.screen();
}

class EditOf : public testing::TestWithParam<int> {};

TEST_P(EditOf, ReplacesAllThreeFieldsOfThatRecordOnly) {
    const int serial = GetParam();
    std::vector<StudentRecord> records = NumberedRecords(3);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    ASSERT_TRUE(OpenAndWaitForSerial(t, "2", kEditPrompt, records.size()));
    ASSERT_TRUE(t.enterLine(std::to_string(serial)));

    // A blank form: the old values are not shown.
    ASSERT_TRUE(t.waitForText(10, 8, "Departement: ")) << t.screen();
    EXPECT_TRUE(t.waitForCursor(23, 6)) << t.screen();
    EXPECT_EQ(t.rowTrimmed(6), "         Student Name:") << t.screen();
    EXPECT_EQ(t.rowTrimmed(10), "") << t.screen();
    ASSERT_TRUE(t.enterLine("Zed"));
    ASSERT_TRUE(t.enterLine("0x2A"));
    ASSERT_TRUE(t.enterLine("Art"));
    ASSERT_TRUE(t.waitForText(10, 12, kUpdated)) << t.screen();
    EXPECT_EQ(t.rowTrimmed(11), "") << t.screen();

    records[static_cast<size_t>(serial - 1)] = {"Zed", 42, "Art"};
    EXPECT_EQ(RecordsInFile(t), records);
    ASSERT_TRUE(t.pressKey("x"));
    EXPECT_TRUE(AtMenu(t));
}

INSTANTIATE_TEST_SUITE_P(Serials, EditOf, testing::Values(1, 2, 3));

class DeleteOf : public testing::TestWithParam<int> {};

TEST_P(DeleteOf, RemovesThatRecordAtOnceAndTheRestMoveUp) {
    const int serial = GetParam();
    std::vector<StudentRecord> records = NumberedRecords(3);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    ASSERT_TRUE(OpenAndWaitForSerial(t, "4", kDeletePrompt, records.size()));
    ASSERT_TRUE(t.enterLine(std::to_string(serial)));

    // Not placed: it starts where the typed line left the cursor.
    ASSERT_TRUE(t.waitForText(1, 14, kDeleted)) << t.screen();
    records.erase(records.begin() + (serial - 1));
    EXPECT_EQ(RecordsInFile(t), records);
    EXPECT_EQ(t.readStudentFile().value_or("").size(), 2 * kRecordSize);

    ASSERT_TRUE(t.pressKey("x"));
    ASSERT_TRUE(AtMenu(t));
    ASSERT_TRUE(t.enterLine("3"));
    ASSERT_TRUE(t.waitForText(10, 12, kBackToMenu)) << t.screen();
    EXPECT_EQ(t.cells(10, 8, 9), "1   " + records[0].name) << t.screen();
    EXPECT_EQ(t.cells(10, 9, 9), "2   " + records[1].name) << t.screen();
    EXPECT_EQ(t.rowTrimmed(10), std::string(9, ' ') + std::string(kRule)) << t.screen();
}

INSTANTIATE_TEST_SUITE_P(Serials, DeleteOf, testing::Values(1, 2, 3));

// A number already waiting on the menu's line is taken without a new line,
// and the delete message then follows the prompt directly.
TEST(DeleteScreen, ASerialTypedOnTheMenuLineIsTakenAndTheMessageFollowsThePrompt) {
    std::vector<StudentRecord> records = NumberedRecords(3);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    ASSERT_TRUE(t.enterLine("4 2"));
    ASSERT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
    ASSERT_TRUE(t.waitForText(10, 13, std::string(kDeletePrompt) + "Record deleted. Press any k"))
        << t.screen();
    EXPECT_EQ(t.rowTrimmed(14), "ey to return to Main Menu") << t.screen();
    records.erase(records.begin() + 1);
    EXPECT_EQ(RecordsInFile(t), records);
}

struct InvalidCase {
    const char* name;
    int count;
    const char* typed;
};

// A serial number is the value typed: one that 16 bits would wrap into a
// listed record's number (65538 to 2, 2^32 + 1 and -65535 to 1) names no
// record. A word that is no number costs its line, and the menu comes back.
const InvalidCase kInvalidSerials[] = {
    {"Zero", 3, "0"},
    {"Negative", 3, "-1"},
    {"PastTheCount", 3, "4"},
    {"FarPastTheCount", 3, "32767"},
    {"EmptyList", 0, "1"},
    {"NotANumber", 3, "abc"},
    {"WrapsToTwoIn16Bits", 3, "65538"},
    {"WrapsToOneIn32Bits", 3, "4294967297"},
    {"NegativeWrapsToOne", 3, "-65535"},
    {"PastSixtyFourBits", 3, "36893488147419103233"},  // 2^65 + 1
};

// Where each screen says "Invalid Entry": the edit screen on row 12, the
// delete screen wherever the typed line left the cursor.
struct ScreenCase {
    const char* name;
    const char* choice;
    std::string_view prompt;
    bool messageBelowTypedLine;
};

void PrintTo(const InvalidCase& c, std::ostream* out) {
    *out << c.name;
}
void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.name;
}

const ScreenCase kSerialScreens[] = {
    {"Edit", "2", kEditPrompt, false},
    {"Delete", "4", kDeletePrompt, true},
};

class InvalidSerial : public testing::TestWithParam<std::tuple<ScreenCase, InvalidCase>> {};

TEST_P(InvalidSerial, SaysSoAndChangesNothing) {
    const auto& [screen, c] = GetParam();
    const std::vector<StudentRecord> records = NumberedRecords(c.count);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    const std::optional<std::string> before = t.readStudentFile();
    ASSERT_TRUE(OpenAndWaitForSerial(t, screen.choice, screen.prompt, records.size()));
    ASSERT_TRUE(t.enterLine(c.typed));
    if (screen.messageBelowTypedLine) {
        ASSERT_TRUE(t.waitForText(1, 11 + c.count, kInvalidEntry)) << t.screen();
    } else {
        ASSERT_TRUE(t.waitForText(10, 12, kInvalidEntry)) << t.screen();
    }
    ASSERT_TRUE(t.pressKey("x"));
    EXPECT_TRUE(AtMenu(t));
    EXPECT_EQ(t.readStudentFile(), before);
}

INSTANTIATE_TEST_SUITE_P(Serials, InvalidSerial,
                         testing::Combine(testing::ValuesIn(kSerialScreens),
                                          testing::ValuesIn(kInvalidSerials)),
                         [](const testing::TestParamInfo<InvalidSerial::ParamType>& test) {
                             return std::string(std::get<0>(test.param).name) + std::get<1>(test.param).name;
                         });

// Row 12 holds the fifth listed record; the edit screen's message goes there
// all the same, over it.
TEST(EditScreen, TheInvalidEntryMessageGoesOverALongList) {
    const std::vector<StudentRecord> records = NumberedRecords(7);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    ASSERT_TRUE(OpenAndWaitForSerial(t, "2", kEditPrompt, records.size()));
    EXPECT_EQ(t.cells(14, 12, 5), "Name5") << t.screen();
    ASSERT_TRUE(t.enterLine("8"));
    ASSERT_TRUE(t.waitForText(10, 12, kInvalidEntry)) << t.screen();
    EXPECT_EQ(t.cells(14, 11, 5), "Name4") << t.screen();
    EXPECT_EQ(t.cells(14, 13, 5), "Name6") << t.screen();
}

// The data folder swapped for a plain file after the record was chosen: the
// save cannot make its file, for root too.
TEST(EditScreen, AFailedSaveSaysWhyAndTheRecordKeepsItsValues) {
    const std::vector<StudentRecord> records = NumberedRecords(3);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    const std::string before = t.readStudentFile().value_or("");
    ASSERT_TRUE(OpenAndWaitForSerial(t, "2", kEditPrompt, records.size()));
    ASSERT_TRUE(t.enterLine("2"));
    ASSERT_TRUE(t.waitForText(10, 6, "Student Name: ")) << t.screen();

    const std::string folder = t.dataHome() + "/studentdb";
    const std::string away = folder + ".away";
    ASSERT_EQ(rename(folder.c_str(), away.c_str()), 0);
    std::ofstream(folder) << "not a folder";

    ASSERT_TRUE(t.enterLine("Zed"));
    ASSERT_TRUE(t.enterLine("42"));
    ASSERT_TRUE(t.enterLine("Art"));
    // Too long for the row: its last letter runs on into the next.
    ASSERT_TRUE(
        t.waitForText(10, 12, "Record not saved (Not a directory). Press any key to return to Main Men"))
        << t.screen();
    EXPECT_EQ(t.rowTrimmed(13), "u") << t.screen();

    ASSERT_EQ(unlink(folder.c_str()), 0);
    ASSERT_EQ(rename(away.c_str(), folder.c_str()), 0);
    EXPECT_EQ(t.readStudentFile(), before);
    ASSERT_TRUE(t.pressKey("x"));
    ASSERT_TRUE(AtMenu(t));
    ASSERT_TRUE(t.enterLine("3"));
    ASSERT_TRUE(t.waitForText(10, 13, kBackToMenu)) << t.screen();
    EXPECT_EQ(t.cells(14, 9, 5), "Name2") << t.screen();
}

// A file-size limit of 0 lets the program load but not save, even as root.
TEST(DeleteScreen, AFailedSaveSaysWhyAndTheRecordStays) {
    const std::vector<StudentRecord> records = NumberedRecords(3);
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(records)));
    const std::string before = t.readStudentFile().value_or("");
    ASSERT_TRUE(StartAtMenu(t, nullptr, Wrapped("ulimit -f 0; trap '' XFSZ")));
    ASSERT_TRUE(OpenAndWaitForSerial(t, "4", kDeletePrompt, records.size()));
    ASSERT_TRUE(t.enterLine("1"));
    ASSERT_TRUE(
        t.waitForText(1, 14, "Record not deleted (File too large). Press any key to return to Main Menu"))
        << t.screen();
    EXPECT_EQ(t.readStudentFile(), before);
    ASSERT_TRUE(t.pressKey("x"));
    ASSERT_TRUE(AtMenu(t));
    ASSERT_TRUE(OpenAndWaitForSerial(t, "4", kDeletePrompt, records.size()));
    EXPECT_EQ(t.cells(14, 8, 5), "Name1") << t.screen();
}

}  // namespace
}  // namespace e2e
