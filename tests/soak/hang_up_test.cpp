// A hang-up is the end of input: wherever the program waits when its terminal
// goes away (or it is sent SIGHUP), its reads fail as at the end of input, the
// menu ends it, and it exits with status 0. A SIGHUP ignored at start stays
// ignored.
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_waits.h"
#include "sanitizer_options.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

// Brings the program from its menu to the place where the case hangs up.
using Steps = std::function<testing::AssertionResult(ProgramOnTerminal&)>;

testing::AssertionResult Done(ProgramOnTerminal& t, bool ok, const char* what) {
    if (ok) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << what << "\n" << t.screen();
}

testing::AssertionResult AtMenuAlready(ProgramOnTerminal&) {
    return testing::AssertionSuccess();
}

testing::AssertionResult InNameRead(ProgramOnTerminal& t) {
    return Done(t, t.enterLine("1") && t.waitForText(10, 8, "Departement: ") && t.waitForRead(ReadMode::Line),
                "no name read");
}

testing::AssertionResult InAgeRead(ProgramOnTerminal& t) {
    return Done(
        t, InNameRead(t) && t.enterLine("Ann") && t.waitForCursor(17, 7) && t.waitForRead(ReadMode::Line),
        "no age read");
}

testing::AssertionResult AtAddAnother(ProgramOnTerminal& t) {
    return Done(t, InAgeRead(t) && t.enterLine("20") && t.enterLine("CS") && t.waitFor([&] {
        return t.row(11).find(kAddAnother) != std::string::npos;
    }) && t.waitForRead(ReadMode::Key),
                "no add-another question");
}

testing::AssertionResult AtListKey(ProgramOnTerminal& t) {
    return Done(t, t.enterLine("3") && t.waitForText(10, 10, kBackToMenu) && t.waitForRead(ReadMode::Key),
                "no key read under the list");
}

testing::AssertionResult AtDeleteSerial(ProgramOnTerminal& t) {
    return Done(t, t.enterLine("4") && t.waitForText(10, 10, kDeletePrompt) && t.waitForRead(ReadMode::Line),
                "no serial-number read");
}

struct HangUpCase {
    const char* name;
    Steps steps;
    // The student file afterwards; the program starts without one. A form
    // cut short is not saved.
    std::vector<StudentRecord> saved;
};

void PrintTo(const HangUpCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<HangUpCase> kWaits = {
    {"AtTheMenu", AtMenuAlready, {}},
    {"InTheNameRead", InNameRead, {}},  // the form cut short
    {"InTheAgeRead", InAgeRead, {}},    // the form cut short
    {"AtTheAddAnotherKey", AtAddAnother, {{"Ann", 20, "CS"}}},
    {"AtTheListKey", AtListKey, {}},
    {"AtTheDeleteSerial", AtDeleteSerial, {}},
};

std::string CaseName(const testing::TestParamInfo<HangUpCase>& info) {
    return info.param.name;
}

class HangUp : public testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, OfTheTerminalEndsTheProgramWithStatus0) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, nullptr, ForHangUps()));
    ASSERT_TRUE(GetParam().steps(t));
    t.hangUp();
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
    EXPECT_EQ(RecordsInFile(t), GetParam().saved);
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
}

// SIGHUP alone, the terminal still there: the same end, and the terminal is
// left as it was found.
TEST_P(HangUp, SignalAloneEndsTheProgramWithTheTerminalRestored) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, nullptr, ForHangUps()));
    ASSERT_TRUE(GetParam().steps(t));
    ASSERT_TRUE(t.sendSignal(SIGHUP));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    EXPECT_TRUE(t.terminalAsStarted());
    EXPECT_EQ(RecordsInFile(t), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Waits, HangUp, testing::ValuesIn(kWaits), CaseName);

// Started with SIGHUP ignored (as under nohup): the signal changes nothing,
// and a real hang-up still ends the input.
class HangUpIgnored : public testing::TestWithParam<HangUpCase> {};

TEST_P(HangUpIgnored, SignalIsIgnoredAndTheHangUpStillEndsTheProgram) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, nullptr, ForHangUps(Wrapped("trap '' HUP"))));
    ASSERT_TRUE(GetParam().steps(t));
    ASSERT_TRUE(t.sendSignal(SIGHUP));
    // Still waiting where it was: input typed now is taken as usual.
    EXPECT_FALSE(t.waitForExit(Timeout{300}).has_value());
    ASSERT_TRUE(t.waitForRead()) << t.screen();
    t.hangUp();
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
    EXPECT_EQ(RecordsInFile(t), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Waits, HangUpIgnored, testing::Values(kWaits[0], kWaits[2], kWaits[3]), CaseName);

}  // namespace
}  // namespace e2e
