// Which student file the menu works on: the data folder's, STUDENTDB_FILE's
// or --file's, each used as given.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace e2e {
namespace {

struct FileChoiceCase {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string listed;  // the name of the one record the list shows
};

std::ostream& operator<<(std::ostream& out, const FileChoiceCase& c) {
    for (const std::string& arg : c.args) {
        out << "'" << arg << "' ";
    }
    for (const std::string& assignment : c.environment) {
        out << assignment << " ";
    }
    return out << "lists " << c.listed;
}

// Files in the home folder, the program's working folder: a.bin holds Alpha,
// b.bin holds Beta, and a file literally named "c:\students.bin" holds
// Drive; the data folder's file holds Data. "@HOME@" stands for the folder.
const std::vector<FileChoiceCase> kFileChoiceCases = {
    {{}, {}, "Data"},
    {{}, {"STUDENTDB_FILE="}, "Data"},
    {{}, {"STUDENTDB_FILE=@HOME@/a.bin"}, "Alpha"},
    {{}, {"STUDENTDB_FILE=a.bin"}, "Alpha"},
    {{"--file", "@HOME@/b.bin"}, {}, "Beta"},
    {{"--file=b.bin"}, {}, "Beta"},
    {{"-f", "b.bin"}, {"STUDENTDB_FILE=a.bin"}, "Beta"},
    {{"-fb.bin"}, {}, "Beta"},
    {{"-f", "c:\\students.bin"}, {}, "Drive"},
    {{}, {"STUDENTDB_FILE=c:\\students.bin"}, "Drive"},
};

std::string InHome(std::string text, const std::string& home) {
    if (const size_t at = text.find("@HOME@"); at != std::string::npos) {
        text.replace(at, 6, home);
    }
    return text;
}

class FileChoice : public testing::TestWithParam<FileChoiceCase> {};

TEST_P(FileChoice, TheListShowsTheChosenFile) {
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes({{"Data", 1, "D"}})));
    for (const auto& [name, record] :
         {std::pair{"a.bin", "Alpha"}, {"b.bin", "Beta"}, {"c:\\students.bin", "Drive"}}) {
        std::ofstream(t.home() + "/" + name, std::ios::binary) << studentFileBytes({{record, 2, "D"}});
    }
    StartOptions options;
    for (const std::string& arg : GetParam().args) {
        options.args.push_back(InHome(arg, t.home()));
    }
    for (const std::string& assignment : GetParam().environment) {
        options.setEnvironment.push_back(InHome(assignment, t.home()));
    }
    ASSERT_TRUE(StartAtMenu(t, nullptr, options));
    ASSERT_TRUE(ShowList(t, 1));
    EXPECT_EQ(t.cells(14, 8, static_cast<int>(GetParam().listed.size()) + 1), GetParam().listed + " ")
        << t.screen();
}

INSTANTIATE_TEST_SUITE_P(Cases, FileChoice, testing::ValuesIn(kFileChoiceCases));

// A change goes to the named file, and to nothing else.
TEST(FileChoice, AnAddIsSavedToTheNamedFileOnly) {
    ProgramOnTerminal t;
    StartOptions options;
    options.args = {"--file", "mine.bin"};
    ASSERT_TRUE(StartAtMenu(t, nullptr, options));
    ASSERT_TRUE(AddFromMenu(t, "Ann", "20", "CS"));
    const std::optional<std::string> bytes = readFile(t.home() + "/mine.bin");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(parseStudentFile(*bytes), (std::vector<StudentRecord>{{"Ann", 20, "CS"}}));
    EXPECT_FALSE(t.readStudentFile()) << "the data folder's file was written";
}

// A named file whose folder is missing is a path gone wrong, not a new
// file: the list says the file could not be read. The program's own data
// folder, missing until the first save, is an empty list.
TEST(FileChoice, AMissingFolderIsNoEmptyListUnlessItIsTheProgramsOwn) {
    struct Case {
        bool named;
        std::string message;
    };
    const Case cases[] = {
        {true, std::string("The student file could not be read (") + strerror(ENOENT) + ")."},
        {false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        ProgramOnTerminal t;
        StartOptions options;
        if (c.named) {
            options.args = {"--file", t.home() + "/missing/mine.bin"};
        }
        struct stat st;
        ASSERT_NE(stat(std::filesystem::path(t.studentFilePath()).parent_path().c_str(), &st), 0);
        ASSERT_TRUE(StartAtMenu(t, nullptr, options));
        ASSERT_TRUE(ShowList(t, 0));
        EXPECT_EQ(t.rowTrimmed(9), c.message.empty() ? "" : std::string(9, ' ') + c.message) << t.screen();
    }
}

// A named file's missing folder is not made: the save fails and says why.
TEST(FileChoice, AMissingFolderIsNotMade) {
    ProgramOnTerminal t;
    StartOptions options;
    options.args = {"--file", t.home() + "/missing/mine.bin"};
    ASSERT_TRUE(StartAtMenu(t, nullptr, options));
    ASSERT_TRUE(AddFromMenu(t, "Ann", "20", "CS"));
    EXPECT_EQ(t.rowTrimmed(10), "         Record not saved (No such file or directory).") << t.screen();
    struct stat st;
    EXPECT_NE(stat((t.home() + "/missing").c_str(), &st), 0) << "the folder was made";
}

}  // namespace
}  // namespace e2e
