// The spare file lives only as long as the program: however the program
// ends, short of being killed outright, the folder is left with the student
// file alone.
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_session.h"
#include "input_waits.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

// Pairs a way of ending the program with the status its parent must then see; the signal cases
// expect death by that very signal, not an exit code.
struct EndCase {
    const char* name;
    bool atMenu;  // else at the add-another question, a single-key read
    // Tells only whether the ending could be delivered; the test itself waits for the program to
    // finish.
    std::function<bool(ProgramOnTerminal&)> end;
    ExitStatus status;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

bool Signal(ProgramOnTerminal& t, int sig) {
    return t.sendSignal(sig);
}

const EndCase kEnds[] = {
    {"ExitChoice", true, [](ProgramOnTerminal& t) { return t.enterLine("5"); }, ExitStatus::exited(0)},
    {"EndOfInput", true, [](ProgramOnTerminal& t) { return t.endInput(); }, ExitStatus::exited(0)},
    {"HangUp", true,
     [](ProgramOnTerminal& t) {
         // The call's result is not looked at, so the case reports true and leaves the verdict to
         // the exit status.
         t.hangUp();
         return true;
     },
     ExitStatus::exited(0)},
    {"SigintAtTheMenu", true, [](ProgramOnTerminal& t) { return Signal(t, SIGINT); },
     ExitStatus::killedBy(SIGINT)},
    {"SigtermAtTheMenu", true, [](ProgramOnTerminal& t) { return Signal(t, SIGTERM); },
     ExitStatus::killedBy(SIGTERM)},
    {"SigintAtAKeyRead", false, [](ProgramOnTerminal& t) { return Signal(t, SIGINT); },
     ExitStatus::killedBy(SIGINT)},
    {"SigtermAtAKeyRead", false, [](ProgramOnTerminal& t) { return Signal(t, SIGTERM); },
     ExitStatus::killedBy(SIGTERM)},
};

class ProgramEnds : public testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnds, LeavingTheStudentFileAloneInItsFolder) {
    const EndCase& end = GetParam();
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &kOldTable));
    // Two adds: the second is saved through the spare.
    ASSERT_TRUE(t.enterLine("1") && t.enterLine(kTyped.name) && t.enterLine(std::to_string(kTyped.age)) &&
                t.enterLine(kTyped.dept) && t.waitForRead(ReadMode::Key) && t.pressKey("y") &&
                t.enterLine(kLater.name) && t.enterLine(std::to_string(kLater.age)) &&
                t.enterLine(kLater.dept) && t.waitForRead(ReadMode::Key))
        << t.screen();
    // Without this check the test could pass emptily: a spare that never existed would also be
    // missing at the end.
    ASSERT_EQ(LeftoversIn(t), std::vector<std::string>{kSpareName});
    if (end.atMenu) {
        // The second add left the program at its single-key question, where the other cases stay;
        // "n" takes it back to the menu.
        ASSERT_TRUE(t.pressKey("n") && AtMenu(t)) << t.screen();
    }

    ASSERT_TRUE(end.end(t));
    // The wait comes before the folder is read, since the spare may still be there while the
    // program is ending.
    EXPECT_EQ(t.waitForExit(), end.status);
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
    // Both adds must outlive the cleanup, in order: the old table, then kTyped, then kLater.
    EXPECT_EQ(RecordsInFile(t), With(With(kOldTable, kTyped), kLater));
}

std::string EndName(const testing::TestParamInfo<EndCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Spare, ProgramEnds, testing::ValuesIn(kEnds), EndName);

}  // namespace
}  // namespace e2e
