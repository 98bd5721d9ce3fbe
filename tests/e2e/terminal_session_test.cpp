// The end-to-end helper itself, driven with small shell scripts in place of
// the program.
#include "terminal_session.h"
#include "input_waits.h"

#include <signal.h>
#include <termios.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

namespace e2e {
namespace {

// The script becomes the argument of -c, so the shell running it is the started process itself: $$
// in a script is the pid that waitForExit reports on, unless exec puts another program in its
// place.
StartOptions shell(const std::string& script, const std::string& shellPath = "/bin/sh") {
    StartOptions options;
    options.program = shellPath;
    options.args = {"-c", script};
    return options;
}

// For waits that are expected to fail, since such a wait can use up its whole timeout; with the
// default each could take 5 seconds.
constexpr Timeout kShortTimeout{300};

TEST(ProgramOnTerminal, ShowsTextWhereTheTerminalPutsItOn80By25) {
    ProgramOnTerminal t;
    // The octal bytes 303 253 are the UTF-8 form of ë, so the name is 10 bytes but 9 cells.
    // Written from column 10 it fills columns 10 to 18 and leaves the cursor at 19.
    ASSERT_TRUE(t.start(shell("stty size; printf '\\033[5;10HHello Zo\\303\\253'")));

    ASSERT_TRUE(t.waitForText(10, 5, "Hello Zoë")) << t.screen();
    EXPECT_TRUE(t.waitForCursor(19, 5)) << t.screen();
    EXPECT_EQ(t.cursor(), (Position{19, 5}));
    // stty size prints rows before columns, the reverse of the (column, row) order used elsewhere
    // here.
    EXPECT_EQ(t.rowTrimmed(1), "25 80");
    // Padding is counted in cells: 9 before the text, 9 of text and 80 - 18 = 62 after it make the
    // full row.
    EXPECT_EQ(t.row(5), std::string(9, ' ') + "Hello Zoë" + std::string(kColumns - 18, ' '));
    EXPECT_EQ(t.rowTrimmed(5), "         Hello Zoë");
    EXPECT_EQ(t.cells(16, 5, 3), "Zoë");
    // Only columns 78, 79 and 80 are left in the row, so asking for 10 cells gives 3 blanks.
    EXPECT_EQ(t.cells(78, 5, 10), "   ");
    EXPECT_EQ(t.rowTrimmed(6), "");
    EXPECT_NE(t.screen().find(" 5|         Hello Zoë "), std::string::npos) << t.screen();
}

TEST(ProgramOnTerminal, WaitsGiveUpWithFalseOnWhatNeverComes) {
    ProgramOnTerminal t;
    // exec makes sleep the started process, which stays alive, writes nothing and reads nothing,
    // so the waits below have nothing to find.
    ASSERT_TRUE(t.start(shell("printf Hello; exec sleep 100")));
    ASSERT_TRUE(t.waitForText(1, 1, "Hello")) << t.screen();

    EXPECT_FALSE(t.waitForText(1, 1, "Goodbye", kShortTimeout));
    // The right text one column off must not match: from column 2 the cells hold "ello ".
    EXPECT_FALSE(t.waitForText(2, 1, "Hello", kShortTimeout));
    EXPECT_FALSE(t.waitForCursor(1, 2, kShortTimeout));
    EXPECT_FALSE(t.waitForRead(ReadMode::Any, kShortTimeout));
    EXPECT_FALSE(t.waitForExit(kShortTimeout).has_value());
}

struct InputCase {
    bool inputFromPipe;
    const char* inputSeen;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages.
void PrintTo(const InputCase& c, std::ostream* out) {
    *out << (c.inputFromPipe ? "from a pipe" : "on the terminal");
}

class TypedInput : public testing::TestWithParam<InputCase> {};

TEST_P(TypedInput, ReachesTheChildLineByLineAndEnds) {
    ProgramOnTerminal t;
    // The test -t 0 tells whether standard input is a terminal. The second read fails at the end
    // of input, which runs the last printf, and that printf's status 0 becomes the exit code.
    StartOptions options = shell(
        "read x; printf '\\033[3;5H[%s]' \"$x\"; if [ -t 0 ]; then printf tty; else printf pipe; fi;"
        "read y || printf '\\033[4;1HEOF'");
    options.inputFromPipe = GetParam().inputFromPipe;
    ASSERT_TRUE(t.start(options));

    ASSERT_TRUE(t.enterLine("abc def")) << t.screen();
    EXPECT_TRUE(t.waitForText(5, 3, std::string("[abc def]") + GetParam().inputSeen)) << t.screen();
    // The child must be back in a read before input ends, because on the terminal the end-of-file
    // key works only at the start of a line.
    ASSERT_TRUE(t.waitForRead());
    ASSERT_TRUE(t.endInput());
    EXPECT_TRUE(t.waitForText(1, 4, "EOF")) << t.screen();
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedInput, testing::Values(InputCase{false, "tty"}, InputCase{true, "pipe"}),
                         [](const testing::TestParamInfo<InputCase>& test) {
                             // Test names may hold only letters, digits and underscores.
                             return test.param.inputFromPipe ? "FromAPipe" : "OnTheTerminal";
                         });

// Each line typed at once after the last: every wait must see the child
// done with it and back in a read, not still in the read the line wakes.
TEST_P(TypedInput, IsTakenBeforeAWaitForTheNextReadReturns) {
    ProgramOnTerminal t;
    // The loop appends each line to the file before it reads again, so a child blocked in its next
    // read has already stored the last one.
    StartOptions options = shell("while read -r line; do echo \"$line\" >> lines.txt; done");
    options.inputFromPipe = GetParam().inputFromPipe;
    ASSERT_TRUE(t.start(options));
    ASSERT_TRUE(t.waitForRead(ReadMode::Line));
    std::string expected;
    for (int i = 1; i <= 50; ++i) {
        ASSERT_TRUE(t.typeLine(std::to_string(i)));
        ASSERT_TRUE(t.waitForRead(ReadMode::Line)) << t.screen();
        expected += std::to_string(i) + "\n";
        // Read once, without polling, so a wait that returned too early shows up as a missing last
        // line.
        ASSERT_EQ(readFile(t.home() + "/lines.txt"), expected);
    }
}

TEST(ProgramOnTerminal, ToldKeyReadsFromLineReadsAndSeesTheTerminalSettings) {
    ProgramOnTerminal t;
    // Needs bash: read -s -n1 turns echo and canonical mode off for one key and then restores
    // them. The final stty leaves echo off when the script ends.
    ASSERT_TRUE(t.start(
        shell("read -rsn1 k; printf '\\033[2;1H[%s]' \"$k\"; read -r line; stty -echo", "/bin/bash")));
    const tcflag_t lineModes = ICANON | ECHO;
    ASSERT_EQ(t.initialTerminalSettings().c_lflag & lineModes, lineModes);

    ASSERT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
    const std::optional<termios> during = t.terminalSettings();
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(during->c_lflag & lineModes, 0u);
    EXPECT_FALSE(t.terminalAsStarted());
    ASSERT_TRUE(t.pressKey("q"));
    EXPECT_TRUE(t.waitForText(1, 2, "[q]")) << t.screen();

    // Bash is now in its line read with canonical mode back on, so a wait for a key has to time
    // out.
    EXPECT_FALSE(t.waitForRead(ReadMode::Key, kShortTimeout));
    ASSERT_TRUE(t.waitForRead(ReadMode::Line));
    EXPECT_TRUE(t.terminalAsStarted());
    ASSERT_TRUE(t.enterLine("x"));

    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
    // The child's exit does not close the master side, so the settings it left behind can still be
    // read.
    const std::optional<termios> after = t.terminalSettings();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->c_lflag & ECHO, 0u);
    EXPECT_FALSE(t.terminalAsStarted());
}

struct ExitCase {
    const char* name;
    const char* script;
    bool hangUp;
    ExitStatus expected;
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.script;
}

class ExitStatusOf : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatusOf, ChildIsReported) {
    ProgramOnTerminal t;
    ASSERT_TRUE(t.start(shell(GetParam().script)));
    if (GetParam().hangUp) {
        // Hanging up only after this text appears ensures that the script is already running on
        // the terminal.
        ASSERT_TRUE(t.waitForText(1, 1, "running")) << t.screen();
        t.hangUp();
    }
    EXPECT_EQ(t.waitForExit(), GetParam().expected) << t.screen();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitStatusOf,
    testing::Values(ExitCase{"Exit", "exit 3", false, ExitStatus::exited(3)},
                    ExitCase{"Signal", "kill -TERM $$", false, ExitStatus::killedBy(SIGTERM)},
                    ExitCase{"HangUp", "printf running; exec sleep 100", true, ExitStatus::killedBy(SIGHUP)}),
    [](const testing::TestParamInfo<ExitCase>& test) { return std::string(test.param.name); });

TEST(ProgramOnTerminal, StartFailsOnAProgramThatCannotRun) {
    ProgramOnTerminal t;
    StartOptions options;
    options.program = t.home() + "/missing";
    // Cleared first, so that ENOENT below can only come from this start.
    errno = 0;
    EXPECT_FALSE(t.start(options));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(t.waitForExit(kShortTimeout).has_value());
}

TEST(ProgramOnTerminal, GivesTheChildItsOwnFoldersAndEnvironment) {
    ProgramOnTerminal t;
    // Written before the start, as the script reads this file's size and then overwrites it.
    ASSERT_TRUE(t.writeStudentFile("12345"));
    ASSERT_TRUE(
        t.start(shell("printf '%s\\n' \"$TERM\" \"$XDG_DATA_HOME\" \"$HOME\" \"$PWD\" > env.txt;"
                      "wc -c < \"$XDG_DATA_HOME/studentdb/students.bin\" > size.txt;"
                      "printf ab > \"$XDG_DATA_HOME/studentdb/students.bin\"")));
    ASSERT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    EXPECT_EQ(readFile(t.home() + "/env.txt"),
              "xterm\n" + t.dataHome() + "\n" + t.home() + "\n" + t.home() + "\n");
    EXPECT_EQ(readFile(t.home() + "/size.txt"), "5\n");
    EXPECT_EQ(t.readStudentFile(), "ab");
    EXPECT_EQ(t.studentFilePath(), t.dataHome() + "/studentdb/students.bin");

    // The form ${NAME-unset} gives "unset" only when the variable is absent, not when it is merely
    // empty.
    StartOptions options = shell("printf '%s\\n' \"$TERM\" \"${XDG_DATA_HOME-unset}\" \"$EXTRA\" > env.txt");
    options.setEnvironment = {"TERM=dumb", "EXTRA=1"};
    options.unsetEnvironment = {"XDG_DATA_HOME"};
    // A second start on the same object is allowed because waitForExit has seen the first child
    // end. The folders are kept, and the script's redirection replaces the old env.txt.
    ASSERT_TRUE(t.start(options));
    ASSERT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    EXPECT_EQ(readFile(t.home() + "/env.txt"), "dumb\nunset\n1\n");

    ASSERT_TRUE(std::filesystem::remove(t.studentFilePath()));
    EXPECT_FALSE(t.readStudentFile().has_value());
}

TEST(ProgramOnTerminal, LeavesNoProcessAndNoFolderBehind) {
    pid_t pid = -1;
    std::filesystem::path root;
    {
        ProgramOnTerminal t;
        ASSERT_TRUE(t.start(shell("printf started; exec sleep 100")));
        ASSERT_TRUE(t.waitForText(1, 1, "started"));
        pid = t.pid();
        // The data folder lies directly under the session's root, so its parent is the folder that
        // must vanish.
        root = std::filesystem::path(t.dataHome()).parent_path();
        ASSERT_TRUE(std::filesystem::is_directory(root));
    }
    errno = 0;
    // Signal 0 only checks that the process exists. A killed but unreaped child would still be
    // found, so ESRCH shows that it was reaped as well.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace e2e
