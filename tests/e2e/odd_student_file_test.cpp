// Student files that a save must not replace, and what a save keeps, seen
// from the add and edit screens: the reason the change was refused, and the
// file as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_waits.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

const StudentRecord kTyped = {"Zed", 30, "Art"};

// What stands at `path`: its type and, for a regular file, its bytes.
std::string WhatIsAt(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    std::string bytes;
    if (std::filesystem::is_regular_file(status)) {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return std::to_string(static_cast<int>(status.type())) + ":" + bytes;
}

struct OddFile {
    const char* name;
    // Puts the odd thing where the student file is; the folder exists.
    std::function<bool(const std::string& path)> make;
    int listed;          // the records the list shows
    std::string reason;  // why an add is refused
};

void PrintTo(const OddFile& c, std::ostream* out) {
    *out << c.name;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    return file.good();
}

const OddFile kOddFiles[] = {
    {"AFolder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, 0, "Is a directory"},
    {"AFifoWithNoWriter", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, 0,
     "not a regular file"},
    {"MoreThan100Records",
     [](const std::string& p) { return WriteBytes(p, studentFileBytes(NumberedRecords(101))); }, 100,
     "the student file holds more than 100 records"},
};

class OddStudentFile : public testing::TestWithParam<OddFile> {};

// The list shows what the table holds; an add through the screen is
// refused with the reason, the screen goes on as usual, and the thing in
// the file's place stays as it was.
TEST_P(OddStudentFile, IsListedAndNeverReplaced) {
    const OddFile& c = GetParam();
    ProgramOnTerminal t;
    const std::string path = t.studentFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(c.make(path));
    const std::string before = WhatIsAt(path);

    ASSERT_TRUE(StartAtMenu(t));
    if (c.listed < 10) {
        ASSERT_TRUE(ShowList(t, static_cast<size_t>(c.listed)));
        ASSERT_TRUE(t.pressKey("x"));
        ASSERT_TRUE(AtMenu(t));
    }
    ASSERT_TRUE(t.enterLine("1"));
    if (c.listed < 100) {
        ASSERT_TRUE(t.waitForText(10, 6, "Student Name: ") && t.enterLine(kTyped.name) &&
                    t.enterLine(std::to_string(kTyped.age)) && t.enterLine(kTyped.dept));
        const std::string said = "Record not saved (" + c.reason + ").";
        EXPECT_TRUE(t.waitFor([&] { return ShowsAt(t, 10, 10, said); })) << "no \"" << said << "\"\n"
                                                                         << t.screen();
        EXPECT_TRUE(t.waitForText(10, 11, kAddAnother)) << t.screen();
        ASSERT_TRUE(t.pressKey("n"));
    } else {
        // A full table: the edit says why instead.
        ASSERT_TRUE(t.waitForText(10, 6, "The student list is full (100 records).")) << t.screen();
        ASSERT_TRUE(t.pressKey("x") && AtMenu(t) && t.enterLine("2"));
        ASSERT_TRUE(PressThroughPages(t, 100));
        ASSERT_TRUE(t.waitForText(10, 20, kEditPrompt) && t.waitForRead(ReadMode::Line)) << t.screen();
        ASSERT_TRUE(t.enterLine("1") && t.enterLine(kTyped.name) && t.enterLine(std::to_string(kTyped.age)) &&
                    t.enterLine(kTyped.dept));
        const std::string said = "Record not saved (" + c.reason + "). Press any key to return to Main Menu";
        EXPECT_TRUE(t.waitFor([&] { return ShowsAt(t, 10, 12, said); })) << "no \"" << said << "\"\n"
                                                                         << t.screen();
        ASSERT_TRUE(t.waitForRead(ReadMode::Key));
        ASSERT_TRUE(t.pressKey("x"));
    }
    ASSERT_TRUE(AtMenu(t));
    ASSERT_TRUE(t.enterLine("5"));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
    EXPECT_EQ(WhatIsAt(path), before);
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, OddStudentFile, testing::ValuesIn(kOddFiles),
                         [](const testing::TestParamInfo<OddFile>& param) { return param.param.name; });

// The student file is a link to a file kept elsewhere: the add goes through
// it, the link stays, and nothing is left in either folder.
TEST(StudentFileLink, IsSavedThroughAndStays) {
    ProgramOnTerminal t;
    const std::string link = t.studentFilePath();
    const std::string target = t.home() + "/kept/students.bin";
    std::filesystem::create_directories(std::filesystem::path(link).parent_path());
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    const std::vector<StudentRecord> records = NumberedRecords(2);
    ASSERT_TRUE(WriteBytes(target, studentFileBytes(records)));
    ASSERT_EQ(symlink("../../home/kept/students.bin", link.c_str()), 0);

    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(AddFromMenu(t, kTyped.name, std::to_string(kTyped.age), kTyped.dept));
    ASSERT_TRUE(t.pressKey("n") && AtMenu(t) && t.enterLine("5"));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<StudentRecord> expected = records;
    expected.push_back(kTyped);
    EXPECT_EQ(parseStudentFile(WhatIsAt(target).substr(2)), expected);
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.home() + "/kept"),
                            std::filesystem::directory_iterator()),
              1);
}

// Files beside the student file whose names look like a save's: the user's
// own stay; only what a crashed save left goes.
TEST(StudentFileNeighbours, OnlyACrashedSavesLeftoverGoes) {
    ProgramOnTerminal t;
    const std::vector<StudentRecord> records = NumberedRecords(1);
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(records)));
    const std::string folder = std::filesystem::path(t.studentFilePath()).parent_path().string();
    const std::vector<std::string> users = {".students.bin.backup", ".students.bin.AbC123",
                                            ".students.bin.tmp-AbC1234", "students.bin.tmp-AbC123"};
    for (const std::string& name : users) {
        ASSERT_TRUE(WriteBytes(folder + "/" + name, "mine"));
    }
    ASSERT_TRUE(WriteBytes(folder + "/.students.bin.tmp-AbC123", "half a save"));

    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(AddFromMenu(t, kTyped.name, std::to_string(kTyped.age), kTyped.dept));
    ASSERT_TRUE(t.pressKey("n") && AtMenu(t) && t.enterLine("5"));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));

    std::vector<std::string> left = LeftoversIn(t);
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = users;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    for (const std::string& name : users) {
        EXPECT_EQ(WhatIsAt(folder + "/" + name), WhatIsAt(folder + "/" + users[0])) << name;
    }
}

}  // namespace
}  // namespace e2e
