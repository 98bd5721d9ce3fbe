// The add-record screen: its form, the saved bytes, the answer to "add
// another", and what a full table, bad input or a failed save get.
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_waits.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

TEST(AddScreen, DrawsTheFormEchoesEachFieldInPlaceAndSavesTheRecord) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(t.enterLine("1"));
    ASSERT_TRUE(t.waitForText(10, 8, "Departement: ")) << t.screen();
    EXPECT_EQ(t.cells(10, 4, static_cast<int>(kTitle.size())), kTitle);
    EXPECT_EQ(t.rowTrimmed(6), "         Student Name:");
    EXPECT_EQ(t.rowTrimmed(7), "         Age:");
    EXPECT_EQ(t.cells(10, 9, static_cast<int>(kRule.size())), kRule);
    // "Student Name:" takes 13 columns from column 10, so the cursor stands at 23, on the blank
    // that ends the label. The department's cursor is also at 23, but there it is past the blank,
    // as that label is one letter shorter.
    EXPECT_TRUE(t.waitForCursor(23, 6)) << t.screen();

    ASSERT_TRUE(t.enterLine("Ann"));
    EXPECT_TRUE(t.waitForCursor(17, 7)) << t.screen();
    ASSERT_TRUE(t.enterLine("20"));
    EXPECT_TRUE(t.waitForCursor(23, 8)) << t.screen();
    ASSERT_TRUE(t.enterLine("CS"));
    ASSERT_TRUE(t.waitForText(10, 11, kAddAnother)) << t.screen();
    // The question starts at column 10 and the cursor rests 41 columns further on, where the
    // answer is typed.
    EXPECT_EQ(t.cursor(), (Position{51, 11}));
    // The name is echoed over the blank that ends its label.
    EXPECT_EQ(t.rowTrimmed(6), "         Student Name:Ann") << t.screen();
    EXPECT_EQ(t.rowTrimmed(7), "         Age:   20") << t.screen();
    EXPECT_EQ(t.rowTrimmed(8), "         Departement: CS") << t.screen();
    // Row 10 is where a failed save gives its reason, so an empty row means that the save went
    // through.
    EXPECT_EQ(t.rowTrimmed(10), "") << t.screen();

    // Saved before the question is even answered.
    std::string expected(132, '\0');
    // The name fills bytes 0 to 63, the age 64 to 67 and the department 68 to 131. Bytes not
    // replaced here must be NUL in the file, so leftovers behind a short text would fail the
    // comparison.
    expected.replace(0, 3, "Ann");
    // The length 4 has to be given: built from the literal alone, the string would end at the
    // first NUL, and the replace would shrink the record to 129 bytes.
    expected.replace(64, 4, std::string("\x14\0\0\0", 4));
    expected.replace(68, 2, "CS");
    EXPECT_EQ(t.readStudentFile(), expected);

    ASSERT_TRUE(t.pressKey("n"));
    ASSERT_TRUE(AtMenu(t));
    ASSERT_TRUE(t.enterLine("5"));
    ASSERT_EQ(t.waitForExit(), ExitStatus::exited(0));

    // A new run finds it.
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(t.enterLine("3"));
    EXPECT_TRUE(t.waitForText(14, 8, "Ann")) << t.screen();
}

// `key` holds the bytes of one key press, which can be more than one, as for an arrow key.
struct AnswerCase {
    const char* key;
    bool another;
};

// PrintToString quotes and escapes the key, so a return or an escape is readable in the test
// output.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.key);
}

class AnswerToAddAnother : public testing::TestWithParam<AnswerCase> {};

// Ann is in the file before the question is answered, so both branches expect her there, and the
// key decides just what comes next.
TEST_P(AnswerToAddAnother, YesGivesABlankFormAnyOtherKeyTheMenu) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(AddFromMenu(t, "Ann", "20", "CS"));
    ASSERT_TRUE(t.pressKey(GetParam().key));
    if (GetParam().another) {
        // The finished form shows the same labels as a blank one, so waiting for their text could
        // match the old screen. The question reads a key and the form reads a line, so the change
        // of mode tells the two apart.
        ASSERT_TRUE(t.waitForRead(ReadMode::Line)) << t.screen();
        EXPECT_TRUE(t.waitForCursor(23, 6)) << t.screen();
        EXPECT_EQ(t.rowTrimmed(6), "         Student Name:") << t.screen();
        EXPECT_EQ(t.rowTrimmed(11), "") << t.screen();
        ASSERT_TRUE(t.enterLine("Bob"));
        ASSERT_TRUE(t.enterLine("21"));
        ASSERT_TRUE(t.enterLine("EE"));
        ASSERT_TRUE(t.waitForText(10, 11, kAddAnother)) << t.screen();
        EXPECT_EQ(RecordsInFile(t), (std::vector<StudentRecord>{{"Ann", 20, "CS"}, {"Bob", 21, "EE"}}));
    } else {
        EXPECT_TRUE(AtMenu(t));
        EXPECT_EQ(RecordsInFile(t), (std::vector<StudentRecord>{{"Ann", 20, "CS"}}));
    }
}

// A lone escape and the arrow key begin with the same byte; both must count as a no.
INSTANTIATE_TEST_SUITE_P(Keys, AnswerToAddAnother,
                         testing::Values(AnswerCase{"y", true}, AnswerCase{"Y", true}, AnswerCase{"n", false},
                                         AnswerCase{"\r", false}, AnswerCase{"\x1b", false},
                                         AnswerCase{"\x1b[B", false}, AnswerCase{"q", false}));

struct AgeCase {
    const char* typed;
    int32_t stored;
};

void PrintTo(const AgeCase& c, std::ostream* out) {
    *out << '"' << c.typed << '"';
}

class AgeTyped : public testing::TestWithParam<AgeCase> {};

// Comparing the whole record also shows that the number was consumed to its end: if the read of
// "0x14" stopped after the 0, the department would become "x14".
TEST_P(AgeTyped, IsStoredAsTheNumberReadTakesIt) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(AddFromMenu(t, "Ann", GetParam().typed, "CS"));
    EXPECT_EQ(RecordsInFile(t), (std::vector<StudentRecord>{{"Ann", GetParam().stored, "CS"}}));
}

// A leading 0 means octal (021 is 2*8+1 = 17) and 0x means hexadecimal. Larger values keep their
// low 16 bits, read as signed: 65535 becomes -1, and 70000 - 65536 = 4464.
INSTANTIATE_TEST_SUITE_P(Ages, AgeTyped,
                         testing::Values(AgeCase{"021", 17}, AgeCase{"0x14", 20}, AgeCase{"65535", -1},
                                         AgeCase{"-1", -1}, AgeCase{"70000", 4464}, AgeCase{"+7", 7}));

// An age and a blank before the department: both on one line still do.
TEST(AddScreen, AgeAndDepartmentOnOneLine) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(t.enterLine("1"));
    // The age read stops after 20 and leaves " CS" in the input; the department read skips the
    // blank and takes the word without waiting for another line.
    ASSERT_TRUE(t.waitForText(10, 6, "Student Name: ") && t.enterLine("Ann") && t.enterLine("20 CS"));
    ASSERT_TRUE(t.waitFor([&] { return t.row(11).find(kAddAnother) != std::string::npos; })) << t.screen();
    EXPECT_EQ(t.rowTrimmed(10), "") << t.screen();
    EXPECT_EQ(RecordsInFile(t), (std::vector<StudentRecord>{{"Ann", 20, "CS"}}));
}

TEST(AddScreen, AgeBytesAreLittleEndianWithTheSignWidened) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(AddFromMenu(t, "Ann", "65535", "CS"));
    // A missing file becomes an empty string, which the size check stops before substr could throw
    // on it.
    const std::string file = t.readStudentFile().value_or("");
    ASSERT_EQ(file.size(), kRecordSize);
    // 65535 is ff ff in 16 bits, which is -1. Widened without its sign it would be stored as ff ff
    // 00 00.
    EXPECT_EQ(file.substr(64, 4), "\xff\xff\xff\xff");
}

// A blank ends the name; the age read then meets a word and fails, so the
// form is not saved, and the failed input ends the program at the menu.
TEST(AddScreen, ANameWithABlankIsNotSavedAndTheMenuComesBack) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(t.enterLine("1"));
    ASSERT_TRUE(t.enterLine("Ann Lee"));
    ASSERT_TRUE(t.waitForText(10, 11, kAddAnother)) << t.screen();
    EXPECT_EQ(t.rowTrimmed(10), "         Record not saved (the age \"Lee\" is not a number).") << t.screen();
    EXPECT_EQ(t.readStudentFile(), std::nullopt);
    ASSERT_TRUE(t.pressKey("n"));
    ASSERT_TRUE(AtMenu(t));
    ASSERT_TRUE(t.enterLine("5"));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    EXPECT_TRUE(t.terminalAsStarted());
}

// A failed form on a later pass leaves the records saved before it alone.
TEST(AddScreen, AFailedAgeOnALaterPassSavesNothingMore) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(AddFromMenu(t, "Bob", "30", "CS"));
    const std::optional<std::string> before = t.readStudentFile();
    ASSERT_TRUE(t.pressKey("y"));
    ASSERT_TRUE(t.enterLine("Ann"));
    ASSERT_TRUE(t.enterLine("x"));
    ASSERT_TRUE(t.waitForText(10, 11, kAddAnother)) << t.screen();
    EXPECT_EQ(t.rowTrimmed(10), "         Record not saved (the age \"x\" is not a number).") << t.screen();
    EXPECT_EQ(t.readStudentFile(), before);
    EXPECT_EQ(RecordsInFile(t), (std::vector<StudentRecord>{{"Bob", 30, "CS"}}));
}

struct LongTextCase {
    const char* name;
    std::string typed;
    bool fits;
};

void PrintTo(const LongTextCase& c, std::ostream* out) {
    *out << c.name;
}

class LongText : public testing::TestWithParam<LongTextCase> {};

// A word of 63 bytes fills its field; a longer one is refused whole, never
// stored cut, and its rest does not spill into the next field.
TEST_P(LongText, FillsTheFieldOrIsRefused) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(AddFromMenu(t, GetParam().typed, "20", "CS"));
    if (!GetParam().fits) {
        // The typed word wraps across the rows of the form; the message is behind it on row 10.
        EXPECT_NE(t.row(10).find("Record not saved (the name is longer than 63 bytes)."), std::string::npos)
            << t.screen();
        EXPECT_EQ(t.readStudentFile(), std::nullopt);
        return;
    }
    const std::string file = t.readStudentFile().value_or("");
    ASSERT_EQ(file.size(), kRecordSize);
    EXPECT_EQ(RecordsInFile(t), (std::vector<StudentRecord>{{GetParam().typed, 20, "CS"}}));
    EXPECT_EQ(file[63], '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LongText,
    testing::Values(LongTextCase{"Exactly63", std::string(63, 'a'), true},
                    LongTextCase{"Utf8Exactly63", std::string(61, 'c') + "\xc3\xa9", true},
                    LongTextCase{"Ascii70", std::string(70, 'b'), false},
                    LongTextCase{"Utf8AcrossTheEnd", std::string(62, 'c') + "\xc3\xa9", false},
                    LongTextCase{"Ascii300", std::string(300, 'd'), false}),
    [](const testing::TestParamInfo<LongTextCase>& test) { return std::string(test.param.name); });

TEST(AddScreen, WithAFullListSaysSoAndAddsNothing) {
    const std::vector<StudentRecord> records = NumberedRecords(100);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    const std::string before = t.readStudentFile().value_or("");
    ASSERT_TRUE(t.enterLine("1"));
    // Too long for the row: it runs on at the start of the next.
    ASSERT_TRUE(
        t.waitForText(10, 6, "The student list is full (100 records). Press any key to return to Main"))
        << t.screen();
    // The 71 characters up to "Main" fill columns 10 to 80, so the blank before "Menu" is the
    // first cell of row 7.
    EXPECT_EQ(t.rowTrimmed(7), " Menu") << t.screen();
    EXPECT_EQ(t.cells(10, 4, static_cast<int>(kTitle.size())), kTitle);
    ASSERT_TRUE(t.pressKey("x"));
    ASSERT_TRUE(AtMenu(t));
    EXPECT_EQ(t.readStudentFile(), before);
}

TEST(AddScreen, AnsweringYesAfterTheHundredthRecordSaysTheListIsFull) {
    const std::vector<StudentRecord> records = NumberedRecords(99);
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &records));
    // The hundredth record is still accepted and gets the usual question; the limit shows only on
    // the next pass.
    ASSERT_TRUE(AddFromMenu(t, "Last", "40", "X"));
    ASSERT_TRUE(t.pressKey("Y"));
    ASSERT_TRUE(t.waitForText(10, 6, "The student list is full (100 records).")) << t.screen();
    ASSERT_TRUE(t.pressKey("x"));
    ASSERT_TRUE(AtMenu(t));
    const std::vector<StudentRecord> saved = RecordsInFile(t);
    // The size is asserted first because back() on an empty vector is undefined.
    ASSERT_EQ(saved.size(), 100u);
    EXPECT_EQ(saved.back(), (StudentRecord{"Last", 40, "X"}));
}

// The data folder's place taken by a plain file: the save fails, for root
// too, and the screen says why.
TEST(AddScreen, AFailedSaveIsReportedAndTheRecordIsNotListed) {
    ProgramOnTerminal t;
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the program starts.
    std::ofstream(t.dataHome() + "/studentdb") << "not a folder";
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(AddFromMenu(t, "Ann", "20", "CS"));
    EXPECT_EQ(t.rowTrimmed(10), "         Record not saved (Not a directory).") << t.screen();
    ASSERT_TRUE(t.pressKey("n"));
    ASSERT_TRUE(AtMenu(t));
    ASSERT_TRUE(t.enterLine("3"));
    ASSERT_TRUE(t.waitForText(10, 10, kBackToMenu)) << t.screen();
    // With no records the closing rule moves up to row 8, where the first record would otherwise
    // be listed.
    EXPECT_EQ(t.rowTrimmed(8), std::string(9, ' ') + std::string(kRule)) << t.screen();
}

// Scripted use: one answer a line through a pipe.
TEST(AddScreen, ScriptedThroughAPipeAddsListsAndEnds) {
    ProgramOnTerminal t;
    StartOptions options;
    options.inputFromPipe = true;
    ASSERT_TRUE(t.start(options));
    // In order: add, the three fields, "n" to the question, list, an empty line as the key that
    // leaves the list, and 5 to end.
    ASSERT_TRUE(t.type("1\nAnn\n20\nCS\nn\n3\n\n5\n"));
    ASSERT_TRUE(t.endInput());
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    EXPECT_EQ(RecordsInFile(t), (std::vector<StudentRecord>{{"Ann", 20, "CS"}}));
    // The list screen may have been drawn over by the time the program ends, so its prompt is
    // looked for in the whole output.
    EXPECT_NE(t.output().find(kBackToMenu), std::string::npos);
}

}  // namespace
}  // namespace e2e
