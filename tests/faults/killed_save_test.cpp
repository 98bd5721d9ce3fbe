// A program killed in the middle of a save (kill -9), or hung up on there:
// the student file is always whole, the old table or the new one, and the
// next save sweeps away a temporary file that the dead one left.
#include <signal.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_session.h"
#include "input_waits.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

// Adds `record` from the menu; returns once the last field is typed. With
// `armFault`, the fault is armed right before that field, which makes the
// change.
testing::AssertionResult TypeAdd(ProgramOnTerminal& t, const StudentRecord& record, bool armFault = true) {
    if (t.enterLine("1") && t.enterLine(record.name) && t.enterLine(std::to_string(record.age)) &&
        (armFault ? ArmAndEnterLine(t, record.dept) : t.enterLine(record.dept))) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the add form did not take the record\n" << t.screen();
}

// A fresh run without the shim: one more record saved, and out.
testing::AssertionResult RestartAndAdd(ProgramOnTerminal& t) {
    if (!StartAtMenu(t) || !TypeAdd(t, kLater) || !t.pressKey("n") || !AtMenu(t) || !t.enterLine("5")) {
        return testing::AssertionFailure() << "the next run did not save\n" << t.screen();
    }
    if (t.waitForExit() != ExitStatus::exited(0)) {
        return testing::AssertionFailure() << "the next run did not exit with 0";
    }
    return testing::AssertionSuccess();
}

// Kills the program stopped in a save, which leaves the file with `kept`;
// a fresh run then saves at once, and leaves the student file alone.
void KillAndRestart(ProgramOnTerminal& t, const std::vector<StudentRecord>& kept) {
    ASSERT_TRUE(t.sendSignal(SIGKILL));
    ASSERT_EQ(t.waitForExit(), ExitStatus::killedBy(SIGKILL));
    EXPECT_EQ(t.readStudentFile(), studentFileBytes(kept));

    ASSERT_TRUE(RestartAndAdd(t));
    EXPECT_EQ(RecordsInFile(t), With(kept, kLater));
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
}

// ---- stopped at a step, then killed or hung up on ----

struct StopCase {
    const char* step;
    bool renamed;   // the new file has taken the old one's place by then
    bool tempFile;  // a temporary file exists by then
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.step;
}

// In the order a change makes them: the folder is opened for its lock
// before the save starts.
const StopCase kStops[] = {
    {"opendir", false, false}, {"create", false, false}, {"chmod", false, true},  {"write", false, true},
    {"fsync", false, true},    {"close", false, true},   {"rename", false, true}, {"syncdir", true, false},
};

std::string StopName(const testing::TestParamInfo<StopCase>& info) {
    return InTestName(info.param.step);
}

class KilledAt : public testing::TestWithParam<StopCase> {};

TEST_P(KilledAt, StepLeavesAWholeFileAndTheNextSaveSweepsUp) {
    const StopCase& stop = GetParam();
    ProgramOnTerminal t;
    Fault fault{stop.step};
    fault.stop = true;
    fault.fromChange = true;
    ASSERT_TRUE(StartAtMenu(t, &kOldTable, WithFault(t, fault)));
    ASSERT_TRUE(TypeAdd(t, kTyped));
    ASSERT_TRUE(WaitUntilStopped(t.pid())) << "the program did not stop at " << stop.step;
    ASSERT_EQ(FaultLog(t), StepName(stop.step) + " stop\n");

    const std::vector<StudentRecord> kept = stop.renamed ? With(kOldTable, kTyped) : kOldTable;
    EXPECT_EQ(t.readStudentFile(), studentFileBytes(kept));
    EXPECT_EQ(LeftoversIn(t).size(), stop.tempFile ? 1u : 0u);
    KillAndRestart(t, kept);
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledAt, testing::ValuesIn(kStops), StopName);

// The same for the steps of a save through the spare file: the second save
// of the run, stopped at the step, then killed. The spare is there all
// along; the next run's first save takes it as a leftover.
const StopCase kSpareStops[] = {
    {"write", false, false},
    {"datasync", false, false},
    {"exchange", false, false},
    {"syncdir", true, false},
};

class KilledInASaveThroughTheSpareAt : public testing::TestWithParam<StopCase> {};

TEST_P(KilledInASaveThroughTheSpareAt, StepLeavesAWholeFileAndTheNextRunSweepsUp) {
    const StopCase& stop = GetParam();
    const StudentRecord second = {"Kit", 50, "Law"};
    ProgramOnTerminal t;
    Fault fault{stop.step};
    fault.stop = true;
    fault.fromChange = true;
    ASSERT_TRUE(StartAtMenu(t, &kOldTable, WithFault(t, fault)));
    ASSERT_TRUE(TypeAdd(t, kTyped, false));
    ASSERT_TRUE(t.waitForRead(ReadMode::Key) && t.pressKey("n") && AtMenu(t)) << t.screen();
    ASSERT_TRUE(TypeAdd(t, second));
    ASSERT_TRUE(WaitUntilStopped(t.pid())) << "the program did not stop at " << stop.step;

    const std::vector<StudentRecord> first = With(kOldTable, kTyped);
    const std::vector<StudentRecord> kept = stop.renamed ? With(first, second) : first;
    EXPECT_EQ(t.readStudentFile(), studentFileBytes(kept));
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{kSpareName});
    KillAndRestart(t, kept);
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledInASaveThroughTheSpareAt, testing::ValuesIn(kSpareStops), StopName);

// A hang-up while a save is under way: the save is finished, then the
// program ends as at the end of input.
class HungUpAt : public testing::TestWithParam<StopCase> {};

TEST_P(HungUpAt, StepFinishesTheSaveAndEndsWith0) {
    ProgramOnTerminal t;
    Fault fault{GetParam().step};
    fault.stop = true;
    fault.fromChange = true;
    fault.hangUp = true;
    ASSERT_TRUE(StartAtMenu(t, &kOldTable, WithFault(t, fault)));
    ASSERT_TRUE(TypeAdd(t, kTyped));
    ASSERT_TRUE(WaitUntilStopped(t.pid()));

    t.hangUp();
    t.sendSignal(SIGCONT);  // the hang-up continues it too; this only makes sure
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
    EXPECT_EQ(RecordsInFile(t), With(kOldTable, kTyped));
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Saves, HungUpAt, testing::Values(kStops[3], kStops[4], kStops[6], kStops[7]),
                         StopName);

// ---- killed at a random moment of many saves ----

constexpr int kAdds = 60;
constexpr int kKillsPerShard = 4;

StartOptions FromPipe() {
    StartOptions options;
    options.inputFromPipe = true;
    return options;
}

class KilledWhileSaving : public testing::TestWithParam<int> {};

TEST_P(KilledWhileSaving, LeavesWholeRecordsOfTheAddsSoFar) {
    // kAdds records added in one go; the pipe stays open, so the program
    // waits after the last one until it is killed.
    const std::vector<StudentRecord> all = NumberedRecords(kAdds);
    std::string script = "1\n";
    for (const StudentRecord& record : all) {
        script += "y\n" + record.name + "\n" + std::to_string(record.age) + "\n" + record.dept + "\n";
    }
    script.erase(2, 2);  // the first form needs no "y"

    // One whole session first: what it saves, and how long it takes, which
    // is where the kills are spread.
    std::chrono::steady_clock::duration whole;
    {
        ProgramOnTerminal t;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(t.start(FromPipe()));
        ASSERT_TRUE(t.type(script + "n\n5\n"));
        ASSERT_EQ(t.waitForExit(Timeout{30000}), ExitStatus::exited(0));
        whole = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(RecordsInFile(t), all);
    }

    std::mt19937 random(static_cast<unsigned>(GetParam()) + 1);
    for (int kill = 0; kill < kKillsPerShard; ++kill) {
        const auto delay = std::chrono::duration_cast<Timeout>(
            whole * std::uniform_real_distribution<double>(0.0, 1.0)(random));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " ms");
        ProgramOnTerminal t;
        ASSERT_TRUE(t.start(FromPipe()));
        ASSERT_TRUE(t.type(script));
        ASSERT_FALSE(t.waitForExit(delay).has_value()) << "ended before the kill";
        ASSERT_TRUE(t.sendSignal(SIGKILL));
        ASSERT_EQ(t.waitForExit(), ExitStatus::killedBy(SIGKILL));

        const std::string bytes = t.readStudentFile().value_or("");
        ASSERT_EQ(bytes.size() % kRecordSize, 0u);
        const std::vector<StudentRecord> saved = parseStudentFile(bytes);
        ASSERT_LE(saved.size(), all.size());
        EXPECT_EQ(saved, std::vector<StudentRecord>(all.begin(),
                                                    all.begin() + static_cast<std::ptrdiff_t>(saved.size())));

        ASSERT_TRUE(RestartAndAdd(t));
        EXPECT_EQ(RecordsInFile(t), With(saved, kLater));
        EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledWhileSaving, testing::Range(0, 4));

}  // namespace
}  // namespace e2e
