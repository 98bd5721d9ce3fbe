// A script that pipes its answers in cannot see the screen, so a change the
// screen calls not made reaches it as one line on standard error, and the
// run ends with exit status 1; the file holds exactly what was saved.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace e2e {
namespace {

struct ScriptCase {
    const char* name;
    std::vector<StudentRecord> before;
    std::vector<std::string> args;
    std::string script;
    std::string err;  // standard error, whole
    std::vector<StudentRecord> after;
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<StudentRecord> kThree = NumberedRecords(3);
// A file from a DOS machine: "Müller" in CP437.
const std::vector<StudentRecord> kDos = {{"M\x81ller", 20, "Law"}};
const StudentRecord kAnn = {"Ann", 20, "CS"};

std::vector<StudentRecord> Plus(std::vector<StudentRecord> records, const StudentRecord& record) {
    records.push_back(record);
    return records;
}

std::vector<StudentRecord> Without(std::vector<StudentRecord> records, size_t index) {
    records.erase(records.begin() + static_cast<long>(index));
    return records;
}

const ScriptCase kScripts[] = {
    {"AllSavedExitsWith0", {}, {}, "1\nAnn\n20\nCS\nn\n5\n", "", {kAnn}},
    // The form after Ann is refused at its age; the department's line then
    // answers the question, and the menu ends at "n".
    {"AnAgeThatIsNoNumber",
     {},
     {},
     "1\nAnn\n20\nCS\ny\nBob\n08\nLaw\nn\n5\n",
     "studentdb: record not saved: the age \"08\" is not a number\n",
     {kAnn}},
    {"ANameOfTwoWords",
     {},
     {},
     "1\nAnn Smith\n20\nCS\nn\n5\n",
     "studentdb: record not saved: the age \"Smith\" is not a number\n",
     {}},
    {"ADepartmentOfTwoWords",
     {},
     {},
     "1\nAnn\n20\nComputer Science\nn\n5\n",
     "studentdb: record not saved: the department is one word\n",
     {}},
    {"ATextTooLong",
     {},
     {},
     "1\n" + std::string(64, 'a') + "\n20\nCS\nn\n5\n",
     "studentdb: record not saved: the name is longer than 63 bytes\n",
     {}},
    {"ACharacterTheSetLacks",
     {},
     {"--encoding", "CP437"},
     "1\n\xc5\x81ukasz\n20\nCS\nn\n5\n",
     "studentdb: record not saved: the name holds a character that CP437 lacks\n",
     {}},
    {"TheEndOfInputInAForm", {}, {}, "1\nAnn\n", "studentdb: record not saved: end of input\n", {}},
    {"AFullList",
     NumberedRecords(100),
     {},
     "1\n\n5\n",
     "studentdb: record not saved: the student list is full (100 records)\n",
     NumberedRecords(100)},
    {"ASerialPastTheCount", kThree, {}, "4\n4\n\n5\n", "studentdb: no record 4\n", kThree},
    {"ASerialThat16BitsWrapToTwo", kThree, {}, "4\n65538\n\n5\n", "studentdb: no record 65538\n", kThree},
    {"ASerialThat32BitsWrapToOne",
     kThree,
     {},
     "2\n4294967297\n\n5\n",
     "studentdb: no record 4294967297\n",
     kThree},
    {"ANegativeSerialThatWrapsToOne",
     kThree,
     {},
     "4\n-65535\n\n5\n",
     "studentdb: no record -65535\n",
     kThree},
    {"ASerialThatIsNoNumber", kThree, {}, "2\nabc\n\n5\n", "studentdb: no record abc\n", kThree},
    {"TheEndOfInputAtTheSerial", kThree, {}, "4\n", "studentdb: record not deleted: end of input\n", kThree},
    // A file whose texts are not UTF-8 takes no UTF-8 text beside them, but
    // ASCII goes in, and a delete goes ahead.
    {"NonAsciiIntoAFileNotUtf8",
     kDos,
     {},
     "1\nZo\xc3\xab\n20\nCS\nn\n5\n",
     "studentdb: record not saved: the file is not UTF-8; name its set with --encoding\n",
     kDos},
    {"AnEditIntoAFileNotUtf8",
     kDos,
     {},
     "2\n1\nZo\xc3\xab\n20\nCS\n\n5\n",
     "studentdb: record not saved: the file is not UTF-8; name its set with --encoding\n",
     kDos},
    {"AsciiIntoAFileNotUtf8", kDos, {}, "1\nAnn\n20\nCS\nn\n5\n", "", Plus(kDos, kAnn)},
    {"ADeleteFromAFileNotUtf8", kDos, {}, "4\n1\n\n5\n", "", {}},
    {"NonAsciiWithTheFilesSetNamed",
     kDos,
     {"--encoding", "CP437"},
     "1\nZo\xc3\xab\n20\nCS\nn\n5\n",
     "",
     Plus(kDos, {"Zo\x89", 20, "CS"})},
    {"ADeleteThatWorks", kThree, {}, "4\n2\n\n5\n", "", Without(kThree, 1)},
};

class ScriptFailure : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptFailure, IsToldOnStandardErrorAndInTheExitStatus) {
    const ScriptCase& c = GetParam();
    ProgramOnTerminal t;
    if (!c.before.empty()) {
        ASSERT_TRUE(t.writeStudentFile(studentFileBytes(c.before)));
    }
    StartOptions options;
    options.args = c.args;
    const std::optional<CommandResult> run = t.runCommand(options, c.script);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->err, c.err);
    EXPECT_EQ(run->status, ExitStatus::exited(c.err.empty() ? 0 : 1));
    EXPECT_EQ(RecordsInFile(t), c.after);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFailure, testing::ValuesIn(kScripts),
                         [](const testing::TestParamInfo<ScriptCase>& param) { return param.param.name; });

// On a terminal the screen says it, and nothing else does.
TEST(ScriptFailure, OnATerminalTheScreenAloneTellsIt) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(t.enterLine("1"));
    ASSERT_TRUE(t.waitForText(10, 6, "Student Name: "));
    ASSERT_TRUE(t.enterLine("Bob") && t.enterLine("08"));
    ASSERT_TRUE(t.waitForText(10, 11, kAddAnother)) << t.screen();
    ASSERT_TRUE(t.pressKey("n"));
    ASSERT_TRUE(AtMenu(t));
    ASSERT_TRUE(t.enterLine("5"));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
    EXPECT_EQ(t.output().find("studentdb: "), std::string::npos);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Past the file-size limit a save's write fails, and the screen says why;
// the program is not killed halfway through it, and leaves nothing cut.
TEST(ScriptFailure, ASaveBeyondTheFileSizeLimitIsRefusedAndTheProgramGoesOn) {
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(kThree)));
    const std::optional<CommandResult> run =
        t.runCommand(Wrapped("ulimit -f 0"), "1\nAnn\n20\nCS\nn\n3\n\n5\n");
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->status, ExitStatus::exited(1));
    EXPECT_EQ(run->err, "studentdb: record not saved: File too large\n");
    EXPECT_NE(run->out.find("Record not saved (File too large)."), std::string::npos);
    EXPECT_NE(run->out.find(std::string(kBackToMenu)), std::string::npos) << "the run went on to the list";
    EXPECT_EQ(RecordsInFile(t), kThree);
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e
