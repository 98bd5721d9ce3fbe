// Many copies of the program adding to one student file at once, each
// through a pipe: every record that a copy saved is in the file once, in
// the order that copy saved it, however the saves interleave; past 100
// records the adds are refused; and copies killed on the way never block
// or undo the others.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "screens_fixture.h"

namespace e2e {
namespace {

constexpr Timeout kSessionTimeout{30000};

// The records copy `copy` adds, each telling who made it.
std::vector<StudentRecord> RecordsOf(int copy, int count) {
    std::vector<StudentRecord> records;
    for (int i = 0; i < count; ++i) {
        records.push_back(
            {"C" + std::to_string(copy) + "R" + std::to_string(i), 20 + i, "D" + std::to_string(copy)});
    }
    return records;
}

// One session that adds `records` one after another, then ends. Once the
// table is full, the rest of the lines meet the menu, which ends the
// program at the first that is not a choice.
std::string AddSession(const std::vector<StudentRecord>& records) {
    std::string script = "1\n";
    for (size_t i = 0; i < records.size(); ++i) {
        script += (i == 0 ? "" : "y\n") + records[i].name + "\n" + std::to_string(records[i].age) + "\n" +
                  records[i].dept + "\n";
    }
    return script + "n\n5\n";
}

// All the copies share the student folder of `home`.
StartOptions InFolderOf(const ProgramOnTerminal& home) {
    StartOptions options;
    options.setEnvironment = {"XDG_DATA_HOME=" + home.dataHome()};
    options.inputFromPipe = true;
    return options;
}

// Runs one session per entry of `sessions` at the same time, each to its
// end; their exit statuses, in order.
std::vector<std::optional<ExitStatus>> RunAtOnce(const ProgramOnTerminal& home,
                                                 const std::vector<std::string>& sessions) {
    std::vector<std::optional<ExitStatus>> statuses(sessions.size());
    std::vector<std::thread> copies;
    for (size_t i = 0; i < sessions.size(); ++i) {
        copies.emplace_back([&, i] {
            if (const auto result = home.runCommand(InFolderOf(home), sessions[i], kSessionTimeout))
                statuses[i] = result->status;
        });
    }
    for (std::thread& copy : copies) {
        copy.join();
    }
    return statuses;
}

// Checks the file against what each copy tried to add: whole records, each
// one some copy's and there once, each copy's in its own order and with no
// gap (a copy's saves go one after another), and all of `complete`'s.
testing::AssertionResult HoldsInOrder(const ProgramOnTerminal& home,
                                      const std::vector<std::vector<StudentRecord>>& tried,
                                      const std::vector<bool>& complete) {
    const std::string bytes = home.readStudentFile().value_or("");
    if (bytes.size() % kRecordSize != 0) {
        return testing::AssertionFailure() << "a part record: " << bytes.size() << " bytes";
    }
    std::map<std::string, std::pair<size_t, size_t>> origin;  // name: copy, index
    for (size_t c = 0; c < tried.size(); ++c) {
        for (size_t i = 0; i < tried[c].size(); ++i) {
            origin[tried[c][i].name] = {c, i};
        }
    }
    std::vector<size_t> next(tried.size(), 0);
    for (const StudentRecord& record : parseStudentFile(bytes)) {
        const auto found = origin.find(record.name);
        if (found == origin.end()) {
            return testing::AssertionFailure() << "a record no copy added: " << record;
        }
        const auto [copy, index] = found->second;
        if (index != next[copy] || tried[copy][index] != record) {
            return testing::AssertionFailure() << "out of order, doubled or changed: " << record;
        }
        ++next[copy];
    }
    for (size_t c = 0; c < tried.size(); ++c) {
        if (complete[c] && next[c] != tried[c].size()) {
            return testing::AssertionFailure()
                   << "copy " << c << " saved " << tried[c].size() << " records, the file holds " << next[c];
        }
    }
    return testing::AssertionSuccess();
}

TEST(ManyCopies, TenCopiesAddingTenEachLeaveAllHundredOnce) {
    ProgramOnTerminal home;
    std::vector<std::vector<StudentRecord>> tried;
    std::vector<std::string> sessions;
    for (int copy = 0; copy < 10; ++copy) {
        tried.push_back(RecordsOf(copy, 10));
        sessions.push_back(AddSession(tried.back()));
    }
    for (const auto& status : RunAtOnce(home, sessions)) {
        EXPECT_EQ(status, ExitStatus::exited(0));
    }
    EXPECT_EQ(RecordsInFile(home).size(), 100u);
    EXPECT_TRUE(HoldsInOrder(home, tried, std::vector<bool>(tried.size(), true)));
    EXPECT_EQ(LeftoversIn(home), std::vector<std::string>{});
}

TEST(ManyCopies, MoreCopiesThanRoomFillTheTableAndLoseNothingElse) {
    ProgramOnTerminal home;
    const std::vector<StudentRecord> first = RecordsOf(99, 5);
    ASSERT_TRUE(home.writeStudentFile(studentFileBytes(first)));
    std::vector<std::vector<StudentRecord>> tried = {first};
    std::vector<std::string> sessions;
    for (int copy = 0; copy < 12; ++copy) {
        tried.push_back(RecordsOf(copy, 10));
        sessions.push_back(AddSession(tried.back()));
    }
    // A copy that found the list full told its script so, with exit status
    // 1; one that says it saved everything did.
    std::vector<bool> complete(tried.size(), false);
    complete[0] = true;
    const std::vector<std::optional<ExitStatus>> statuses = RunAtOnce(home, sessions);
    for (size_t copy = 0; copy < statuses.size(); ++copy) {
        EXPECT_TRUE(statuses[copy] == ExitStatus::exited(0) || statuses[copy] == ExitStatus::exited(1));
        complete[copy + 1] = statuses[copy] == ExitStatus::exited(0);
    }
    EXPECT_NE(std::count(complete.begin(), complete.end(), false), 0) << "125 records fitted into 100";
    const std::vector<StudentRecord> saved = RecordsInFile(home);
    EXPECT_EQ(saved.size(), 100u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), saved.begin())) << "the records there before are gone";
    EXPECT_TRUE(HoldsInOrder(home, tried, complete));
    EXPECT_EQ(LeftoversIn(home), std::vector<std::string>{});
}

// Some copies are killed at random moments while all add at once; the
// others end as usual. Then more copies add at once: none waits for a lock
// that a killed copy held, and nothing saved before is lost.
class KilledCopies : public testing::TestWithParam<int> {};

TEST_P(KilledCopies, NeverBlockOrUndoTheOthers) {
    constexpr int kKilled = 3;
    constexpr int kRunning = 3;
    std::vector<std::vector<StudentRecord>> tried;
    for (int copy = 0; copy < kKilled + kRunning + 2; ++copy) {
        tried.push_back(RecordsOf(copy, copy < kKilled ? 20 : 5));
    }

    // How long a copy to be killed takes alone, which is where the kills
    // are spread.
    std::chrono::steady_clock::duration alone;
    {
        ProgramOnTerminal scratch;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(RunAtOnce(scratch, {AddSession(tried[0])})[0] == ExitStatus::exited(0));
        alone = std::chrono::steady_clock::now() - start;
    }
    std::mt19937 random(static_cast<unsigned>(GetParam()) + 11);
    ProgramOnTerminal home;

    // The copies to kill run on terminals of their own, started first.
    std::vector<std::unique_ptr<ProgramOnTerminal>> victims;
    for (int copy = 0; copy < kKilled; ++copy) {
        victims.push_back(std::make_unique<ProgramOnTerminal>());
        ASSERT_TRUE(victims.back()->start(InFolderOf(home)));
        ASSERT_TRUE(victims.back()->type(AddSession(tried[static_cast<size_t>(copy)])));
    }
    std::vector<std::optional<ExitStatus>> ends(kKilled);
    std::vector<std::thread> killers;
    for (int copy = 0; copy < kKilled; ++copy) {
        const auto delay = std::chrono::duration_cast<Timeout>(
            alone * std::uniform_real_distribution<double>(0.0, 1.0)(random));
        killers.emplace_back([&, copy, delay] {
            ProgramOnTerminal& victim = *victims[static_cast<size_t>(copy)];
            ends[static_cast<size_t>(copy)] = victim.waitForExit(delay);
            if (!ends[static_cast<size_t>(copy)] && victim.sendSignal(SIGKILL))
                ends[static_cast<size_t>(copy)] = victim.waitForExit();
        });
    }
    std::vector<std::string> running;
    for (int copy = kKilled; copy < kKilled + kRunning; ++copy) {
        running.push_back(AddSession(tried[static_cast<size_t>(copy)]));
    }
    const auto statuses = RunAtOnce(home, running);
    for (std::thread& killer : killers) {
        killer.join();
    }

    std::vector<bool> complete(tried.size(), false);
    for (int copy = 0; copy < kKilled; ++copy) {
        const auto& end = ends[static_cast<size_t>(copy)];
        ASSERT_TRUE(end == ExitStatus::killedBy(SIGKILL) || end == ExitStatus::exited(0)) << copy;
        complete[static_cast<size_t>(copy)] = end == ExitStatus::exited(0);  // ended before the kill
    }
    for (size_t i = 0; i < statuses.size(); ++i) {
        EXPECT_EQ(statuses[i], ExitStatus::exited(0));
        complete[kKilled + i] = true;
    }
    EXPECT_TRUE(HoldsInOrder(home, tried, complete));

    // Later copies save at once, and keep all that was there.
    const std::vector<StudentRecord> before = RecordsInFile(home);
    const std::vector<std::string> later = {AddSession(tried[kKilled + kRunning]),
                                            AddSession(tried[kKilled + kRunning + 1])};
    for (const auto& status : RunAtOnce(home, later)) {
        EXPECT_EQ(status, ExitStatus::exited(0));
    }
    std::fill(complete.end() - 2, complete.end(), true);
    EXPECT_TRUE(HoldsInOrder(home, tried, complete));
    const std::vector<StudentRecord> after = RecordsInFile(home);
    EXPECT_EQ(after.size(), before.size() + 10);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(LeftoversIn(home), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledCopies, testing::Range(0, 4));

}  // namespace
}  // namespace e2e
