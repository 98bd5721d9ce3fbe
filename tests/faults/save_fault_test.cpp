// Saves that fail at one of their steps, in the real program: for each step,
// each of three errors and each screen that saves, the student file is
// byte for byte the old table or the new one, no temporary file is left, and
// the screen says "not saved" (or "not deleted") exactly when the file kept
// the old table. A later change then saves as if the fault never was.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fault_session.h"
#include "input_waits.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

// ---- the screens that save ----

struct Change {
    const char* name;
    const char* choice;  // at the menu
    bool serial;         // asks for serial number 2 first
    bool form;           // then reads the form
    std::vector<StudentRecord> newTable;
    std::string failure;  // up to the reason: "Record not saved"
    std::string afterReason;
    std::string success;   // empty: the screen says nothing on success
    std::string unsynced;  // up to the reason: saved, but a power cut may undo it
};

std::vector<StudentRecord> Added() {
    return With(kOldTable, kTyped);
}

std::vector<StudentRecord> Edited() {
    std::vector<StudentRecord> table = kOldTable;
    table[1] = kTyped;
    return table;
}

std::vector<StudentRecord> Deleted() {
    std::vector<StudentRecord> table = kOldTable;
    table.erase(table.begin() + 1);
    return table;
}

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

const Change kChanges[] = {
    {"Add", "1", false, true, Added(), "Record not saved", ".", "", "Record saved, but not yet safe on disk"},
    {"Edit", "2", true, true, Edited(), "Record not saved", ". Press any key to return to Main Menu",
     "Record updated. Press any key to return to Main Menu", "Record updated, but not yet safe on disk"},
    {"Delete", "4", true, false, Deleted(), "Record not deleted", ". Press any key to return to Main Menu",
     "Record deleted. Press any key to return to Main Menu", "Record deleted, but not yet safe on disk"},
};

// From the menu through the change, until the screen waits for its key. The
// fault is armed right before the last input, the one that makes the change.
testing::AssertionResult MakeChange(ProgramOnTerminal& t, const Change& change) {
    if (!t.enterLine(change.choice)) {
        return testing::AssertionFailure() << "no menu";
    }
    if (change.serial && !(change.form ? t.enterLine("2") : ArmAndEnterLine(t, "2"))) {
        return testing::AssertionFailure() << "no serial-number read\n" << t.screen();
    }
    if (change.form && !(t.enterLine(kTyped.name) && t.enterLine(std::to_string(kTyped.age)) &&
                         ArmAndEnterLine(t, kTyped.dept))) {
        return testing::AssertionFailure() << "no form\n" << t.screen();
    }
    if (!t.waitForRead(ReadMode::Key) || !t.waitForQuiet()) {
        return testing::AssertionFailure() << "no key read after the change\n" << t.screen();
    }
    return testing::AssertionSuccess();
}

// Back to the menu, one more record added with no fault left to hit, and out.
testing::AssertionResult AddLaterAndLeave(ProgramOnTerminal& t) {
    if (!t.pressKey("n") || !AtMenu(t) || !t.enterLine("1") || !t.enterLine(kLater.name) ||
        !t.enterLine(std::to_string(kLater.age)) || !t.enterLine(kLater.dept) ||
        !t.waitForRead(ReadMode::Key) || !t.pressKey("n") || !AtMenu(t) || !t.enterLine("5")) {
        return testing::AssertionFailure() << "the later change did not go through\n" << t.screen();
    }
    if (t.waitForExit() != ExitStatus::exited(0)) {
        return testing::AssertionFailure() << "the program did not exit with 0\n" << t.screen();
    }
    return testing::AssertionSuccess();
}

// ---- the checks ----

struct Outcome {
    bool oldFile;
    bool newFile;
    bool saidFailure;
    bool saidSuccess;
};

Outcome Judge(const ProgramOnTerminal& t, const Change& change) {
    const std::string file = t.readStudentFile().value_or("");
    return {file == studentFileBytes(kOldTable), file == studentFileBytes(change.newTable),
            Shows(t, change.failure + " ("),
            Shows(t, change.unsynced + " (") ||
                (change.success.empty() ? !Shows(t, change.failure) : Shows(t, change.success))};
}

// The file is one table or the other, and the screen says which.
testing::AssertionResult Consistent(const Outcome& o, const ProgramOnTerminal& t) {
    if ((o.oldFile || o.newFile) && o.saidFailure == o.oldFile && o.saidSuccess == o.newFile) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "old file " << o.oldFile << ", new file " << o.newFile << ", said not saved " << o.saidFailure
           << ", said saved " << o.saidSuccess << "\n"
           << testing::PrintToString(RecordsInFile(t)) << "\n"
           << t.screen();
}

// ---- one step fails ----

using FaultCase = std::tuple<Change, const char*, ErrorCase>;

// Each case by its names, so that the test's listing says which it is.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << std::get<0>(c).name << ", " << std::get<1>(c) << ", " << std::get<2>(c).name;
}

class StepFails : public testing::TestWithParam<FaultCase> {};

// The change fails at the step the shim fails (the log names it): the file
// keeps the old table, the screen says why, no temporary file is left, and
// the table in memory is the old one too, so the next save writes it.
void ExpectFailedChange(ProgramOnTerminal& t, const Change& change, const std::string& step,
                        const ErrorCase& error) {
    ASSERT_TRUE(MakeChange(t, change));

    EXPECT_EQ(FaultLog(t), StepName(step) + "\n");
    const Outcome outcome = Judge(t, change);
    EXPECT_TRUE(Consistent(outcome, t));
    EXPECT_TRUE(outcome.oldFile);
    const std::string message = change.failure + " (" + strerror(error.value) + ")" + change.afterReason;
    EXPECT_TRUE(Shows(t, message)) << "no \"" << message << "\"\n" << t.screen();
    EXPECT_EQ(TempFilesIn(t), std::vector<std::string>{});

    ASSERT_TRUE(AddLaterAndLeave(t));
    EXPECT_EQ(RecordsInFile(t), With(kOldTable, kLater));
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
}

TEST_P(StepFails, FileKeepsTheOldTableAndTheScreenSaysWhy) {
    const auto& [change, step, error] = GetParam();
    ProgramOnTerminal t;
    Fault fault{step, error.name};
    fault.fromChange = true;
    ASSERT_TRUE(StartAtMenu(t, &kOldTable, WithFault(t, fault)));
    ExpectFailedChange(t, change, step, error);
}

std::string FaultCaseName(const testing::TestParamInfo<FaultCase>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + InTestName(std::get<1>(info.param)) + "_" +
           std::get<2>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Saves, StepFails,
                         testing::Combine(testing::ValuesIn(kChanges), testing::ValuesIn(kSteps),
                                          testing::ValuesIn(kErrors)),
                         FaultCaseName);

// The same, for the steps of a save through the spare file, which the
// program uses from its second save on: the first save adds the last record
// of the old table, and the change is the second. The folder sync that
// fails comes after the swap, which is then swapped back.
const char* const kSpareSteps[] = {"write", "datasync", "close", "exchange", "syncdir"};

class SpareStepFails : public testing::TestWithParam<FaultCase> {};

TEST_P(SpareStepFails, FileKeepsTheOldTableAndTheScreenSaysWhy) {
    const auto& [change, steps, error] = GetParam();
    const std::vector<StudentRecord> firstTwo(kOldTable.begin(), kOldTable.end() - 1);
    ProgramOnTerminal t;
    Fault fault{steps, error.name};
    fault.fromChange = true;
    ASSERT_TRUE(StartAtMenu(t, &firstTwo, WithFault(t, fault)));
    const StudentRecord& last = kOldTable.back();
    ASSERT_TRUE(t.enterLine("1") && t.enterLine(last.name) && t.enterLine(std::to_string(last.age)) &&
                t.enterLine(last.dept) && t.waitForRead(ReadMode::Key) && t.pressKey("n") && AtMenu(t))
        << t.screen();
    ASSERT_EQ(RecordsInFile(t), kOldTable);
    ASSERT_EQ(LeftoversIn(t), std::vector<std::string>{kSpareName});
    ExpectFailedChange(t, change, steps, error);
}

INSTANTIATE_TEST_SUITE_P(Saves, SpareStepFails,
                         testing::Combine(testing::ValuesIn(kChanges), testing::ValuesIn(kSpareSteps),
                                          testing::Values(kErrors[0], kErrors[1])),
                         FaultCaseName);

// The folder sync fails after the rename, so the store saves the old table
// again, and that save fails too: whichever table the file is left with,
// the table in memory and the screen must agree with it. A file left with
// the change holds it without the sync, and the screen says so.
using UndoCase = std::tuple<Change, const char*>;

void PrintTo(const UndoCase& c, std::ostream* out) {
    *out << std::get<0>(c).name << ", " << std::get<1>(c);
}

class UndoFails : public testing::TestWithParam<UndoCase> {};

TEST_P(UndoFails, FileTableAndScreenStillAgree) {
    const auto& [change, undoStep] = GetParam();
    ProgramOnTerminal t;
    const std::string steps = std::string("syncdir,") + undoStep + "@2";
    ASSERT_TRUE(StartAtMenu(t, &kOldTable, WithFault(t, {steps, "EIO"})));
    ASSERT_TRUE(MakeChange(t, change));

    EXPECT_EQ(FaultLog(t), std::string("syncdir\n") + undoStep + "\n");
    const Outcome outcome = Judge(t, change);
    EXPECT_TRUE(Consistent(outcome, t));
    if (outcome.newFile) {
        const std::string message = change.unsynced + " (" + strerror(EIO) + ")" + change.afterReason;
        EXPECT_TRUE(Shows(t, message)) << "no \"" << message << "\"\n" << t.screen();
    }
    EXPECT_EQ(TempFilesIn(t), std::vector<std::string>{});
    const std::vector<StudentRecord> kept = outcome.newFile ? change.newTable : kOldTable;
    ASSERT_TRUE(AddLaterAndLeave(t));
    EXPECT_EQ(RecordsInFile(t), With(kept, kLater));
}

INSTANTIATE_TEST_SUITE_P(Saves, UndoFails,
                         testing::Combine(testing::ValuesIn(kChanges),
                                          testing::Values("create", "write", "fsync", "rename")),
                         [](const testing::TestParamInfo<UndoCase>& test) {
                             return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param);
                         });

// ---- the file cannot be read ----

// From the first load after the program's start on, every open of the
// student file (to lock it, or to read it), or every read of it, fails:
// the list shows the table loaded at the start, and the change is refused
// with the system's reason.
using LoadCase = std::tuple<Change, const char*, ErrorCase>;

class LoadFails : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadFails, FileIsNeverReplacedAndTheScreenSaysWhy) {
    const auto& [change, step, error] = GetParam();
    ProgramOnTerminal t;
    Fault fault{step, error.name};
    // The start's load opens the file once to lock it and once to read it
    // (a second descriptor of the lock's), and reads twice (the records,
    // then the end).
    fault.nth = std::string(step) == "read" ? 3 : 2;
    fault.times = 100;
    ASSERT_TRUE(StartAtMenu(t, &kOldTable, WithFault(t, fault)));
    // Another program puts the same table back as a new file: a change can
    // no longer take the file for the one it loaded, and must read it again.
    const std::string replacement = t.studentFilePath() + ".new";
    {
        std::ofstream file(replacement, std::ios::binary);
        file << studentFileBytes(kOldTable);
    }
    ASSERT_EQ(std::rename(replacement.c_str(), t.studentFilePath().c_str()), 0);
    ASSERT_TRUE(MakeChange(t, change));

    const std::string message = change.failure + " (" + strerror(error.value) + ")" + change.afterReason;
    EXPECT_TRUE(Shows(t, message)) << "no \"" << message << "\"\n" << t.screen();
    EXPECT_EQ(RecordsInFile(t), kOldTable);
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
    if (!change.form) {  // the delete screen's message stands below its list
        EXPECT_NE(RowHolding(t, kOldTable[2].name), 0) << "the list lost the table\n" << t.screen();
    }
    ASSERT_TRUE(t.pressKey("n") && AtMenu(t) && t.enterLine("5"));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
    EXPECT_NE(FaultLog(t), "");
}

INSTANTIATE_TEST_SUITE_P(
    Loads, LoadFails,
    testing::Combine(testing::ValuesIn(kChanges), testing::Values("opentolock", "open", "read"),
                     testing::Values(ErrorCase{"EACCES", EACCES}, ErrorCase{"EIO", EIO})),
    [](const testing::TestParamInfo<LoadCase>& test) {
        return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param) + "_" +
               std::get<2>(test.param).name;
    });

// The shim in place but failing nothing: each change is saved and said so.
class NoStepFails : public testing::TestWithParam<Change> {};

TEST_P(NoStepFails, FileHoldsTheNewTableAndTheScreenSaysNoFailure) {
    const Change& change = GetParam();
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, &kOldTable, WithFault(t, {"none"})));
    ASSERT_TRUE(MakeChange(t, change));

    const Outcome outcome = Judge(t, change);
    EXPECT_TRUE(Consistent(outcome, t));
    EXPECT_TRUE(outcome.newFile);
    EXPECT_EQ(TempFilesIn(t), std::vector<std::string>{});
    ASSERT_TRUE(AddLaterAndLeave(t));
    EXPECT_EQ(RecordsInFile(t), With(change.newTable, kLater));
    EXPECT_EQ(FaultLog(t), "");
}

INSTANTIATE_TEST_SUITE_P(Saves, NoStepFails, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<Change>& test) {
                             return std::string(test.param.name);
                         });

}  // namespace
}  // namespace e2e
