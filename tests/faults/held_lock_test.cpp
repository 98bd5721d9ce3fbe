// A copy stopped in the middle of its save (SIGSTOP, as Ctrl-Z stops it)
// holds the student file's lock; another copy waits for it only so long:
// after a second it says on the terminal's last row (on standard error for
// export and import) that it waits, after STUDENTDB_LOCK_WAIT's seconds (ten
// unless set) it gives up and says why, and nothing saved is lost or saved
// twice once the stopped copy goes on.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_session.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

constexpr char kWaiting[] = "Waiting for another program to finish with the student file...";
// The wait's bound and a margin for a loaded machine: never a time asserted,
// only how long to look.
constexpr Timeout kGivesUp{30000};
// A wait that still shows the notice (after a second) and then gives up,
// for every case but the one that waits the default.
constexpr char kShortWait[] = "STUDENTDB_LOCK_WAIT=2";

// What the other copy tries while the first is stopped, and what it shows.
struct HeldCase {
    const char* name;
    // Runs against the held file, on `other`, a copy at its menu that
    // loaded the file before it was held, or on a command started with
    // `onFile`; true when it showed the wait and then gave up as it should.
    testing::AssertionResult (*attempt)(ProgramOnTerminal& held, ProgramOnTerminal& other,
                                        const StartOptions& onFile);
    bool waitsTheDefault;
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

StartOptions OnFileOf(const ProgramOnTerminal& held, StartOptions options = {}) {
    options.setEnvironment.push_back("XDG_DATA_HOME=" + held.dataHome());
    return options;
}

testing::AssertionResult ShowsTheWaitThenClearsIt(ProgramOnTerminal& t) {
    if (!t.waitForText(1, kRows, kWaiting, kGivesUp)) {
        return testing::AssertionFailure() << "no wait shown on the last row\n" << t.screen();
    }
    if (!t.waitFor([&] { return t.row(kRows).find(kWaiting) == std::string::npos; }, kGivesUp)) {
        return testing::AssertionFailure() << "the wait was never cleared\n" << t.screen();
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult AddGivesUp(ProgramOnTerminal&, ProgramOnTerminal& t, const StartOptions&) {
    if (!t.enterLine("1") || !t.waitForText(10, 6, "Student Name: ") || !t.enterLine("Amy") ||
        !t.enterLine("40") || !t.enterLine("Bio")) {
        return testing::AssertionFailure() << "cannot fill the form\n" << t.screen();
    }
    if (testing::AssertionResult shown = ShowsTheWaitThenClearsIt(t); !shown) {
        return shown;
    }
    if (!t.waitForText(10, 10, "Record not saved (the student file is in use by another program).",
                       kGivesUp)) {
        return testing::AssertionFailure() << "no failure at (10, 10)\n" << t.screen();
    }
    return testing::AssertionSuccess();
}

// The list's sentence runs past the row's end, and the prompt after the
// list takes the next row from column 10, over its last few letters.
constexpr char kListGaveUp[] =
    "The student file could not be read (the student file is in use by another progra";

testing::AssertionResult DeleteGivesUp(ProgramOnTerminal&, ProgramOnTerminal& t, const StartOptions&) {
    if (!t.enterLine("4")) {
        return testing::AssertionFailure() << "cannot choose 4\n" << t.screen();
    }
    // The list before the question waits and gives up first, and keeps the
    // table loaded at the start.
    if (!t.waitFor([&] { return Shows(t, "Enter the serial number you want to delete: "); }, kGivesUp) ||
        !Shows(t, kListGaveUp) || RowHolding(t, kOldTable[0].name) == 0) {
        return testing::AssertionFailure() << "the list did not say it gave up\n" << t.screen();
    }
    if (!t.enterLine("1")) {
        return testing::AssertionFailure() << "cannot answer";
    }
    if (testing::AssertionResult shown = ShowsTheWaitThenClearsIt(t); !shown) {
        return shown;
    }
    const std::string message =
        "Record not deleted (the student file is in use by another program). Press any key to return to Main "
        "Menu";
    if (!t.waitFor([&] { return Shows(t, message); }, kGivesUp)) {
        return testing::AssertionFailure() << "no \"" << message << "\"\n" << t.screen();
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult CommandGivesUp(ProgramOnTerminal& held, StartOptions options,
                                        std::vector<std::string> args) {
    options.args = std::move(args);
    const std::string input = "Name,Age,Department\nAmy,40,Bio\n";
    const auto result = held.runCommand(options, input, kGivesUp);
    if (!result) {
        return testing::AssertionFailure() << "the command did not end";
    }
    const std::string expected =
        std::string(kWaiting) + "\nstudentdb: " + held.studentFilePath() + ": in use by another program\n";
    if (result->status != ExitStatus::exited(1) || result->err != expected || !result->out.empty()) {
        return testing::AssertionFailure() << "exit " << result->status << ", error stream:\n"
                                           << result->err << "standard output:\n"
                                           << result->out;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult ExportGivesUp(ProgramOnTerminal& held, ProgramOnTerminal&,
                                       const StartOptions& onFile) {
    return CommandGivesUp(held, onFile, {"export"});
}

testing::AssertionResult ImportGivesUp(ProgramOnTerminal& held, ProgramOnTerminal&,
                                       const StartOptions& onFile) {
    return CommandGivesUp(held, onFile, {"import", "-"});
}

const HeldCase kHeldCases[] = {
    {"Add", AddGivesUp, true},
    {"Delete", DeleteGivesUp, false},
    {"Export", ExportGivesUp, false},
    {"Import", ImportGivesUp, false},
};

class HeldLock : public testing::TestWithParam<HeldCase> {};

// Starts `held` on its file and has it add kTyped, stopped right before the
// rename that gives its new file the name: it holds the old file's lock and
// the new one's.
testing::AssertionResult StopInItsSave(ProgramOnTerminal& held) {
    Fault fault{"rename"};
    fault.stop = true;
    if (!StartAtMenu(held, nullptr, WithFault(held, fault))) {
        return testing::AssertionFailure() << "the first copy did not start";
    }
    if (!(held.enterLine("1") && held.enterLine(kTyped.name) && held.enterLine(std::to_string(kTyped.age)) &&
          held.enterLine(kTyped.dept))) {
        return testing::AssertionFailure() << "the form could not be typed";
    }
    if (!WaitUntilStopped(held.pid())) {
        return testing::AssertionFailure() << "the first copy did not stop in its save";
    }
    return testing::AssertionSuccess();
}

TEST_P(HeldLock, AnotherCopyWaitsOnlySoLongAndNothingIsLostOrSavedTwice) {
    ProgramOnTerminal held;
    ASSERT_TRUE(held.writeStudentFile(studentFileBytes(kOldTable)));
    StartOptions onFile = OnFileOf(held);
    if (!GetParam().waitsTheDefault) {
        onFile.setEnvironment.emplace_back(kShortWait);
    }
    ProgramOnTerminal other;
    ASSERT_TRUE(StartAtMenu(other, nullptr, onFile));
    ASSERT_TRUE(StopInItsSave(held));

    EXPECT_TRUE(GetParam().attempt(held, other, onFile));
    EXPECT_EQ(RecordsInFile(held), kOldTable) << "the other copy changed the file";

    // The stopped copy goes on and ends its save; a change after it keeps
    // its record, once.
    ASSERT_TRUE(held.sendSignal(SIGCONT));
    ASSERT_TRUE(held.pressKey("n") && AtMenu(held) && held.enterLine("5"));
    EXPECT_EQ(held.waitForExit(), ExitStatus::exited(0));
    ASSERT_TRUE(other.sendSignal(SIGKILL));
    ProgramOnTerminal later;
    ASSERT_TRUE(StartAtMenu(later, nullptr, OnFileOf(held)));
    ASSERT_TRUE(AddFromMenu(later, kLater.name, std::to_string(kLater.age), kLater.dept));
    ASSERT_TRUE(later.pressKey("n") && AtMenu(later) && later.enterLine("5"));
    EXPECT_EQ(later.waitForExit(), ExitStatus::exited(0));
    EXPECT_EQ(RecordsInFile(held), With(With(kOldTable, kTyped), kLater));
    EXPECT_EQ(LeftoversIn(held), std::vector<std::string>{});
}

// The setting is the wait itself: a command told a second gives up while a
// copy told an hour still waits, and that copy saves once the lock is free.
TEST(HeldLock, EachCopyWaitsAsLongAsItsSettingSays) {
    ProgramOnTerminal held;
    ASSERT_TRUE(held.writeStudentFile(studentFileBytes(kOldTable)));
    StartOptions patient = OnFileOf(held);
    patient.setEnvironment.emplace_back("STUDENTDB_LOCK_WAIT=3600");
    ProgramOnTerminal waiting;
    ASSERT_TRUE(StartAtMenu(waiting, nullptr, patient));
    ASSERT_TRUE(StopInItsSave(held));

    ASSERT_TRUE(waiting.enterLine("1") && waiting.waitForText(10, 6, "Student Name: ") &&
                waiting.enterLine(kLater.name) && waiting.enterLine(std::to_string(kLater.age)) &&
                waiting.enterLine(kLater.dept));
    ASSERT_TRUE(waiting.waitForText(1, kRows, kWaiting, kGivesUp)) << waiting.screen();
    StartOptions hasty = OnFileOf(held);
    hasty.setEnvironment.emplace_back("STUDENTDB_LOCK_WAIT=1");
    EXPECT_TRUE(CommandGivesUp(held, hasty, {"export"}));
    EXPECT_NE(waiting.row(kRows).find(kWaiting), std::string::npos) << waiting.screen();

    ASSERT_TRUE(held.sendSignal(SIGCONT));
    ASSERT_TRUE(held.pressKey("n") && AtMenu(held) && held.enterLine("5"));
    EXPECT_EQ(held.waitForExit(), ExitStatus::exited(0));
    ASSERT_TRUE(
        waiting.waitFor([&] { return waiting.row(11).find(kAddAnother) != std::string::npos; }, kGivesUp))
        << waiting.screen();
    ASSERT_TRUE(waiting.pressKey("n") && AtMenu(waiting) && waiting.enterLine("5"));
    EXPECT_EQ(waiting.waitForExit(), ExitStatus::exited(0));
    EXPECT_EQ(RecordsInFile(held), With(With(kOldTable, kTyped), kLater));
}

std::string CaseName(const testing::TestParamInfo<HeldCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Copies, HeldLock, testing::ValuesIn(kHeldCases), CaseName);

}  // namespace
}  // namespace e2e
