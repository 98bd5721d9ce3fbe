// The program's own data folder is used for a change only when it is this
// user's alone: another user who may write it could have put a link to any
// of this user's files in the student file's place. Reading still works, so
// what is there can be exported; a file named with --file is the way to
// share a folder on purpose.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace e2e {
namespace {

const std::vector<StudentRecord> kTwo = NumberedRecords(2);

std::string DataFolderOf(const ProgramOnTerminal& t) {
    return std::filesystem::path(t.studentFilePath()).parent_path().string();
}

std::string UserName(uid_t uid) {
    const passwd* user = getpwuid(uid);
    return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string NotYoursAlone(const ProgramOnTerminal& t, const std::string& owner, const char* mode) {
    return "the data folder " + DataFolderOf(t) + " is not yours alone (owner " + owner + ", mode " + mode +
           ")";
}

struct ModeCase {
    const char* name;
    mode_t mode;
    bool refused;
};

class DataFolderMode : public testing::TestWithParam<ModeCase> {};

TEST_P(DataFolderMode, RefusesAChangeWhereOthersMayWrite) {
    const ModeCase& c = GetParam();
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(kTwo)));
    ASSERT_EQ(chmod(DataFolderOf(t).c_str(), c.mode), 0);

    const std::optional<CommandResult> run = t.runCommand({}, "1\nAnn\n20\nCS\nn\n5\n");
    ASSERT_TRUE(run.has_value());
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
    if (c.refused) {
        EXPECT_EQ(run->err,
                  "studentdb: record not saved: " + NotYoursAlone(t, UserName(geteuid()), mode) + "\n");
        EXPECT_EQ(run->status, ExitStatus::exited(1));
        EXPECT_EQ(RecordsInFile(t), kTwo);
    } else {
        EXPECT_EQ(run->err, "");
        std::vector<StudentRecord> added = kTwo;
        added.push_back({"Ann", 20, "CS"});
        EXPECT_EQ(RecordsInFile(t), added);
    }

    // Reading still works.
    StartOptions exportOptions;
    exportOptions.args = {"export"};
    const std::optional<CommandResult> exported = t.runCommand(exportOptions);
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(exported->status, ExitStatus::exited(0)) << exported->err;
    EXPECT_NE(exported->out.find("Name2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, DataFolderMode,
                         testing::Values(ModeCase{"OthersMayWrite", 0777, true},
                                         ModeCase{"OthersMayWriteInASharedFolder", 01777, true},
                                         ModeCase{"OthersMayWriteOnly", 0703, true},
                                         ModeCase{"Private", 0700, false},
                                         ModeCase{"OthersMayRead", 0755, false}),
                         [](const testing::TestParamInfo<ModeCase>& param) {
                             return std::string(param.param.name);
                         });

// A folder made by hand under umask 002 may be written by its group when
// that group is the user's own private one.
TEST(DataFolder, AGroupThatIsTheUsersOwnMayWriteIt) {
    const passwd* self = getpwuid(geteuid());
    ASSERT_NE(self, nullptr);
    const group* own = getgrgid(self->pw_gid);
    if (own == nullptr) {
        GTEST_SKIP() << "this user's group has no entry";
    }
    for (char* const* member = own->gr_mem; *member != nullptr; ++member) {
        if (std::string(*member) != self->pw_name) {
            GTEST_SKIP() << "this user's group has other members, so it is no private group";
        }
    }
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(kTwo)));
    ASSERT_EQ(chown(DataFolderOf(t).c_str(), geteuid(), self->pw_gid), 0);
    ASSERT_EQ(chmod(DataFolderOf(t).c_str(), 0775), 0);
    const std::optional<CommandResult> run = t.runCommand({}, "1\nAnn\n20\nCS\nn\n5\n");
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->err, "");
    EXPECT_EQ(RecordsInFile(t).size(), 3u);
}

// Another user's folder, made first in a place everybody may write, with
// the student file a link to one of this user's files.
TEST(DataFolder, AnotherUsersFolderWithALinkInItChangesNothing) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    constexpr uid_t kOtherUser = 61007;
    ProgramOnTerminal t;
    const std::string folder = DataFolderOf(t);
    std::filesystem::create_directories(folder);
    const std::string notes = t.dataHome() + "/notes.txt";
    {
        FILE* f = fopen(notes.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("my notes\n", f);
        fclose(f);
    }
    ASSERT_EQ(symlink(notes.c_str(), t.studentFilePath().c_str()), 0);
    ASSERT_EQ(lchown(t.studentFilePath().c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);

    const std::optional<CommandResult> run = t.runCommand({}, "1\nAnn\n20\nCS\nn\n5\n");
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->err,
              "studentdb: record not saved: " + NotYoursAlone(t, UserName(kOtherUser), "0777") + "\n");
    EXPECT_EQ(readFile(notes), std::optional<std::string>("my notes\n"));
}

// The list says so too, on its notice row, before any change is tried.
TEST(DataFolder, TheListSaysSoOnItsNoticeRow) {
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(kTwo)));
    ASSERT_EQ(chmod(DataFolderOf(t).c_str(), 0777), 0);
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_TRUE(t.enterLine("3"));
    std::string notice = NotYoursAlone(t, UserName(geteuid()), "0777") + ".";
    notice[0] = 'T';
    // The caller's text goes below the wrapped sentence, not over it.
    const int below = 11 + (9 + static_cast<int>(notice.size()) - 1) / 80 + 1;
    ASSERT_TRUE(t.waitForText(10, below, kBackToMenu)) << t.screen();
    EXPECT_TRUE(ShowsAt(t, 10, 11, notice)) << t.screen();
}

}  // namespace
}  // namespace e2e
