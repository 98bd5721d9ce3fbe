// import under the save fault shim: a save that fails at any step exits 1
// with the system's reason and leaves the student file as it was, with no
// temporary file behind, just as the screens' saves do.
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fault_session.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

const std::vector<StudentRecord> kImported = {kTyped, kLater};

// Runs `import [--replace] FILE` on the data folder's file, which holds
// kOldTable, with `fault` in place.
std::optional<CommandResult> Import(const ProgramOnTerminal& t, const Fault& fault, bool replace) {
    const std::string csv = t.home() + "/in.csv";
    std::ofstream(csv) << "name,age,department\n"
                       << kTyped.name << ',' << kTyped.age << ',' << kTyped.dept << '\n'
                       << kLater.name << ',' << kLater.age << ',' << kLater.dept << '\n';
    StartOptions options;
    options.args = {"import", csv};
    if (replace) {
        options.args.push_back("--replace");
    }
    return t.runCommand(WithFault(t, fault, options));
}

std::vector<StudentRecord> NewTable(bool replace) {
    std::vector<StudentRecord> table = replace ? std::vector<StudentRecord>{} : kOldTable;
    table.insert(table.end(), kImported.begin(), kImported.end());
    return table;
}

using ImportFaultCase = std::tuple<const char*, ErrorCase, bool>;

}  // namespace

// Each case by its names, so that the test's listing says which it is; in
// the namespace of ErrorCase, where the printer looks for it.
void PrintTo(const ImportFaultCase& c, std::ostream* out) {
    *out << std::get<0>(c) << ", " << std::get<1>(c).name << (std::get<2>(c) ? ", --replace" : ", add");
}

namespace {

class ImportStepFails : public testing::TestWithParam<ImportFaultCase> {};

TEST_P(ImportStepFails, ExitsWith1AndTheFileKeepsTheOldTable) {
    const auto& [step, error, replace] = GetParam();
    // An add counts the file's records first, under the lock taken shared,
    // which opens the folder too: the folder's open for the change is the
    // second.
    const std::string steps = std::string(step) == "opendir" && !replace ? "opendir@2" : step;
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(kOldTable)));
    const std::optional<CommandResult> run = Import(t, {steps, error.name}, replace);
    ASSERT_TRUE(run);

    EXPECT_EQ(FaultLog(t), StepName(steps) + "\n");
    EXPECT_EQ(run->status, ExitStatus::exited(1));
    EXPECT_EQ(run->err, "studentdb: " + t.studentFilePath() + ": " + strerror(error.value) + "\n");
    EXPECT_EQ(t.readStudentFile(), studentFileBytes(kOldTable));
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Saves, ImportStepFails,
                         testing::Combine(testing::ValuesIn(kSteps), testing::ValuesIn(kErrors),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<ImportFaultCase>& test) {
                             return std::string(std::get<0>(test.param)) + "_" +
                                    std::get<1>(test.param).name +
                                    (std::get<2>(test.param) ? "_replace" : "_add");
                         });

// The folder sync fails after the rename and the old table's save fails
// too: the exit status must say which table the file was left with.
class ImportUndoFails : public testing::TestWithParam<const char*> {};

TEST_P(ImportUndoFails, TheExitStatusAgreesWithTheFile) {
    const char* undoStep = GetParam();
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(kOldTable)));
    const std::optional<CommandResult> run =
        Import(t, {std::string("syncdir,") + undoStep + "@2", "EIO"}, false);
    ASSERT_TRUE(run);

    EXPECT_EQ(FaultLog(t), std::string("syncdir\n") + undoStep + "\n");
    const std::string file = t.readStudentFile().value_or("");
    const bool kept = file == studentFileBytes(NewTable(false));
    EXPECT_TRUE(kept || file == studentFileBytes(kOldTable));
    EXPECT_EQ(run->status, ExitStatus::exited(kept ? 0 : 1)) << run->err;
    if (kept) {
        EXPECT_EQ(run->err, "studentdb: " + t.studentFilePath() +
                                ": imported 2 records, but not yet safe on disk (" + strerror(EIO) + ")\n");
    }
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Saves, ImportUndoFails, testing::Values("create", "write", "fsync", "rename"));

TEST(ImportNoStepFails, TheFileHoldsTheImportedRecords) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "--replace" : "added");
        ProgramOnTerminal t;
        ASSERT_TRUE(t.writeStudentFile(studentFileBytes(kOldTable)));
        const std::optional<CommandResult> run = Import(t, {"none"}, replace);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->status, ExitStatus::exited(0)) << run->err;
        EXPECT_EQ(RecordsInFile(t), NewTable(replace));
        EXPECT_EQ(FaultLog(t), "");
    }
}

}  // namespace
}  // namespace e2e
