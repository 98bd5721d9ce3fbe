// Every state that a power cut may leave during each run of saves loads as
// the old table or the new one, as the new one once the save said saved,
// and takes one more change without a loss (see crash_run.h); and the
// check itself sees the loss or the tear when a sync does nothing.
#include <gtest/gtest.h>

#include <iostream>
#include <ostream>

#include "crash_scenarios.h"

namespace crash {
namespace {

using CSkip = CRecordingFileCalls::CSkip;

CReport CheckRun(const CScenario& scenario, CSkip skip) {
    CCrashRun run(scenario.file);
    scenario.run(run, skip);
    return run.Check();
}

class CrashStates : public testing::TestWithParam<CScenario> {};

TEST_P(CrashStates, LoadAsTheOldTableOrTheNewAndTakeTheNextChange) {
    const CReport report = CheckRun(GetParam(), CSkip::kNothing);
    std::cout << GetParam().name << ": " << report.states << " states at " << report.points
              << " crash points, " << report.folders << " folders built\n";
    RecordProperty("states", static_cast<int>(report.states));
    EXPECT_GT(report.states, report.points);
    EXPECT_TRUE(report.failures.empty()) << report.Describe();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CrashStates, testing::ValuesIn(Scenarios()),
                         [](const testing::TestParamInfo<CScenario>& each) { return each.param.name; });

struct BlindSync {
    const char* name;
    CSkip skip;
    const char* scenario;
};

void PrintTo(const BlindSync& blind, std::ostream* out) {
    *out << blind.name;
}

class ABlindSync : public testing::TestWithParam<BlindSync> {};

// A sync that says it worked and did nothing is what the model exists to
// catch: a table torn or lost after the save said saved.
TEST_P(ABlindSync, LeavesALostOrTornTable) {
    const CReport report = CheckRun(ScenarioNamed(GetParam().scenario), GetParam().skip);
    EXPECT_TRUE(report.Has("lost") || report.Has("torn")) << report.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Skips, ABlindSync,
    testing::Values(
        BlindSync{"TheTemporaryFilesFsync", CSkip::kTempFileSync, "FirstSaveIntoAnEmptyFolder"},
        BlindSync{"TheSparesFdatasync", CSkip::kSpareDataSync, "TheSpareMadeAndSavedThroughAcrossABlock"},
        BlindSync{"TheSparesFdatasyncInShortWrites", CSkip::kSpareDataSync, "ReplaceBy100InShortWrites"},
        BlindSync{"TheFoldersFsync", CSkip::kFolderSync, "FirstSaveIntoAnEmptyFolder"}),
    [](const testing::TestParamInfo<BlindSync>& each) { return each.param.name; });

}  // namespace
}  // namespace crash
