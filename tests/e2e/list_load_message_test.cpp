// What the list says below its table when the load before it did not take
// the student file whole: why it could not be read, that it holds more than
// the list can, or that it ends in part of a record. One message at most, in
// that order of weight, and none for a file read whole or not there yet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace e2e {
namespace {

constexpr std::string_view kTooMany =
    "The student file holds more than 100 records; only the first 100 are shown.";
constexpr std::string_view kPart = "The student file ends in part of a record, which the next change drops.";
constexpr std::string_view kNotUtf8 =
    "The student file is not UTF-8: name its character set with --encoding.";

struct LoadCase {
    const char* name;
    // Puts the thing where the student file is; the folder exists.
    std::function<bool(const ProgramOnTerminal& t, const std::string& path)> make;
    int listed;
    std::string message;  // empty: the row stays blank
};

void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

bool Records(const ProgramOnTerminal& t, int count, size_t cutTo = std::string::npos, std::string tail = {}) {
    return t.writeStudentFile(studentFileBytes(NumberedRecords(count)).substr(0, cutTo) + tail);
}

// Records of a DOS machine's file: the third one's department in CP437.
bool DosRecords(const ProgramOnTerminal& t, int count, std::string tail = {}) {
    std::vector<StudentRecord> records = NumberedRecords(count);
    records[2].dept = "\x8erzte";  // Ärzte
    return t.writeStudentFile(studentFileBytes(records) + tail);
}

std::string CouldNotRead(const std::string& reason) {
    return "The student file could not be read (" + reason + ").";
}

const LoadCase kLoadCases[] = {
    {"NoFileYet", [](const ProgramOnTerminal&, const std::string&) { return true; }, 0, ""},
    {"WholeRecords", [](const ProgramOnTerminal& t, const std::string&) { return Records(t, 3); }, 3, ""},
    {"AFolder", [](const ProgramOnTerminal&, const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, 0,
     CouldNotRead("Is a directory")},
    {"AFifoWithNoWriter",
     [](const ProgramOnTerminal&, const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, 0,
     CouldNotRead("not a regular file")},
    {"MoreThan100Records", [](const ProgramOnTerminal& t, const std::string&) { return Records(t, 101); },
     100, std::string(kTooMany)},
    {"MoreThan100RecordsAndAPart",
     [](const ProgramOnTerminal& t, const std::string&) { return Records(t, 101, std::string::npos, "xyz"); },
     100, std::string(kTooMany)},
    {"CutInARecord", [](const ProgramOnTerminal& t, const std::string&) { return Records(t, 3, 300); }, 2,
     std::string(kPart)},
    {"TextsNotUtf8", [](const ProgramOnTerminal& t, const std::string&) { return DosRecords(t, 3); }, 3,
     std::string(kNotUtf8)},
    // The other notices say more, so they go first.
    {"TextsNotUtf8AndAPart",
     [](const ProgramOnTerminal& t, const std::string&) { return DosRecords(t, 3, "x"); }, 3,
     std::string(kPart)},
    {"TextsNotUtf8AndMoreThan100",
     [](const ProgramOnTerminal& t, const std::string&) { return DosRecords(t, 101); }, 100,
     std::string(kTooMany)},
    {"HundredRecordsAndAPart",
     [](const ProgramOnTerminal& t, const std::string&) { return Records(t, 100, std::string::npos, "x"); },
     100, std::string(kPart)},
};

class LoadMessage : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadMessage, StandsBetweenTheTableAndTheCallersText) {
    const LoadCase& c = GetParam();
    ProgramOnTerminal t;
    const std::string path = t.studentFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(c.make(t, path));

    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(t.enterLine("3"));
    ASSERT_TRUE(PressThroughPages(t, c.listed));
    const int perPage = 10 + c.listed > t.rows() ? t.rows() - 10 : c.listed;
    const int rows = c.listed == 0 ? 0 : (c.listed - 1) % std::max(perPage, 1) + 1;
    ASSERT_TRUE(t.waitForText(10, 10 + rows, kBackToMenu)) << t.screen();
    ASSERT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
    EXPECT_EQ(t.rowTrimmed(8 + rows), std::string(9, ' ') + std::string(kRule)) << t.screen();
    if (c.message.empty()) {
        EXPECT_EQ(t.rowTrimmed(9 + rows), "") << t.screen();
    } else {
        EXPECT_TRUE(ShowsAt(t, 10, 9 + rows, c.message)) << c.message << "\n" << t.screen();
        // Once, on the last page only.
        const std::string& out = t.output();
        const size_t at = out.find(c.message);
        EXPECT_NE(at, std::string::npos);
        EXPECT_EQ(out.find(c.message, at + 1), std::string::npos);
    }
    EXPECT_EQ(t.cursor(), (Position{10 + static_cast<int>(kBackToMenu.size()), 10 + rows}));
    ASSERT_TRUE(t.pressKey("x"));
    EXPECT_TRUE(AtMenu(t));
}

INSTANTIATE_TEST_SUITE_P(Files, LoadMessage, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& param) { return param.param.name; });

// A file this user may not read; the system's own words for it.
TEST(LoadMessage, AFileThisUserMayNotReadSaysSo) {
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(NumberedRecords(2))));
    const std::string path = t.studentFilePath();
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const int probe = open(path.c_str(), O_RDONLY);
    if (probe >= 0) {
        close(probe);
        GTEST_SKIP() << "this user may read a file of mode 000 (root, or a capability)";
    }
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(ShowList(t, 0));
    EXPECT_TRUE(ShowsAt(t, 10, 9, CouldNotRead(strerror(EACCES)))) << t.screen();
}

// A file that becomes unreadable while the program runs: the list keeps
// what it showed last, and says that it is no longer the file's.
TEST(LoadMessage, KeepsTheTableShownBeforeAndSaysWhy) {
    ProgramOnTerminal t;
    const std::vector<StudentRecord> records = NumberedRecords(2);
    ASSERT_TRUE(StartAtMenu(t, &records));
    ASSERT_TRUE(ShowList(t, 2));
    ASSERT_TRUE(t.pressKey("x") && AtMenu(t));
    const std::string path = t.studentFilePath();
    ASSERT_TRUE(std::filesystem::remove(path));
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);

    ASSERT_TRUE(ShowList(t, 2));
    EXPECT_EQ(t.rowTrimmed(9), ListedRow(2, records[1])) << t.screen();
    EXPECT_TRUE(ShowsAt(t, 10, 11, CouldNotRead("Is a directory"))) << t.screen();
}

}  // namespace
}  // namespace e2e
