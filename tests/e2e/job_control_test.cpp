// The program as a job of an interactive shell: stopped at a key pause with
// Ctrl-Z it gives the terminal back, continued in the background it leaves
// the terminal alone, and brought back to the foreground it takes its key
// mode back and goes on.
#include <termios.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace e2e {
namespace {

bool InKeyMode(const ProgramOnTerminal& t) {
    const std::optional<termios> settings = t.terminalSettings();
    return settings && (settings->c_lflag & (ICANON | ECHO)) == 0;
}

// A job of the shell has the terminal, in key mode. The shell's own line
// editing also turns canonical mode and echo off while it waits at its
// prompt, so key mode alone does not tell that the job has it.
bool JobInKeyMode(const ProgramOnTerminal& t) {
    const std::optional<pid_t> foreground = t.foregroundGroup();
    return foreground && *foreground != t.pid() && InKeyMode(t);
}

// Runs `command` in the shell and waits for its end. The marker is split by
// quotes in the typed line, so only the output of echo shows it whole.
testing::AssertionResult RunInShell(ProgramOnTerminal& t, const std::string& command,
                                    const std::string& marker) {
    const std::string split = marker.substr(0, 1) + "''" + marker.substr(1);
    if (t.typeLine(command + "; echo " + split) && t.waitFor([&] { return RowHolding(t, marker) != 0; })) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no end of " << command << "\n" << t.screen();
}

// An interactive shell on the terminal.
testing::AssertionResult StartShell(ProgramOnTerminal& t) {
    StartOptions shell;
    shell.program = "/bin/bash";
    shell.args = {"--norc", "--noprofile", "-i"};
    shell.setEnvironment = {"PS1=shell> "};
    if (t.start(shell)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no shell\n" << t.screen();
}

// The program started from the shell, at the list's key pause, stopped
// there with Ctrl-Z.
testing::AssertionResult StoppedAtTheListPause(ProgramOnTerminal& t) {
    if (!t.typeLine(STUDENTDB_PROGRAM) || !t.waitForText(10, 13, kMenuPrompt) || !t.typeLine("3") ||
        !t.waitForText(10, 10, kBackToMenu) || !t.waitFor([&] { return JobInKeyMode(t); })) {
        return testing::AssertionFailure() << "not at the list's key pause\n" << t.screen();
    }
    if (!t.type("\x1a") || !t.waitFor([&] { return RowHolding(t, "Stopped") != 0; })) {
        return testing::AssertionFailure() << "not stopped by Ctrl-Z\n" << t.screen();
    }
    return testing::AssertionSuccess();
}

// Once the program has the terminal in key mode again: a key, the menu, 5,
// and the end of the shell.
testing::AssertionResult GoesOnToTheEnd(ProgramOnTerminal& t, const char* marker) {
    if (!t.waitFor([&] { return JobInKeyMode(t); })) {
        return testing::AssertionFailure() << "no key mode in the foreground\n" << t.screen();
    }
    if (!t.type("x") || !t.waitForText(10, 13, kMenuPrompt) || !t.typeLine("5")) {
        return testing::AssertionFailure() << "no menu after the key\n" << t.screen();
    }
    return RunInShell(t, "stty -g > end", marker);
}

TEST(JobControl, ContinuedInTheBackgroundTheProgramLeavesTheTerminalAlone) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartShell(t));
    // The settings the shell gives its commands.
    ASSERT_TRUE(RunInShell(t, "stty -g > before", "first"));
    ASSERT_TRUE(StoppedAtTheListPause(t));

    ASSERT_TRUE(t.typeLine("bg"));
    ASSERT_TRUE(t.waitFor([&] { return RowHolding(t, "studentdb &") != 0; })) << t.screen();
    // Key mode set from the background would be what the shell's commands
    // now get, or would have stopped the program for its terminal output.
    ASSERT_TRUE(RunInShell(t, "stty -g > after; jobs -l", "second"));
    EXPECT_EQ(readFile(t.home() + "/after"), readFile(t.home() + "/before"));
    EXPECT_EQ(RowHolding(t, "tty output"), 0) << t.screen();

    ASSERT_TRUE(t.typeLine("fg"));
    ASSERT_TRUE(GoesOnToTheEnd(t, "third"));
    EXPECT_EQ(readFile(t.home() + "/end"), readFile(t.home() + "/before"));
    ASSERT_TRUE(t.typeLine("exit"));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
}

// bash's fg continues a stopped job, but brings one that runs in the
// background to the foreground without a signal. Continued by bg with
// nothing typed after it (the shell's next line is already read), the
// program waits in the background rather than stopping at a read, and must
// take key mode back when fg gives it the terminal all the same.
TEST(JobControl, BroughtBackWhileRunningInTheBackgroundTheProgramTakesItsKeyModeBack) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartShell(t));
    ASSERT_TRUE(StoppedAtTheListPause(t));
    ASSERT_TRUE(t.typeLine("bg; sleep 1; fg"));
    ASSERT_TRUE(GoesOnToTheEnd(t, "done"));
    ASSERT_TRUE(t.typeLine("exit"));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
}

}  // namespace
}  // namespace e2e
