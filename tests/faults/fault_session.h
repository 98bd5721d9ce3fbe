// What the fault tests share: the tables they change, starting the real
// program with the save fault shim (save_fault_shim.c) preloaded, and
// reading what the shim did.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sanitizer_options.h"
#include "screens_fixture.h"
#include "terminal_session.h"

#ifndef STUDENTDB_FAULT_SHIM
#error "STUDENTDB_FAULT_SHIM must name the built shim"
#endif

namespace e2e {

// The table each fault test starts from, the record its change types, and
// the one a later run adds once the fault is past.
const std::vector<StudentRecord> kOldTable = NumberedRecords(3);
const StudentRecord kTyped = {"Zed", 30, "Art"};
const StudentRecord kLater = {"Amy", 40, "Bio"};

inline std::vector<StudentRecord> With(std::vector<StudentRecord> table, const StudentRecord& record) {
    table.push_back(record);
    return table;
}

// Every step of a save the shim can fail, and the errors it fails them with.
struct ErrorCase {
    const char* name;
    int value;
};

inline const char* const kSteps[] = {"opendir", "create", "chmod",  "write",
                                     "fsync",   "close",  "rename", "syncdir"};
inline const ErrorCase kErrors[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EACCES", EACCES}};

// What the shim is to do; see save_fault_shim.c for the steps.
struct Fault {
    std::string steps;  // "fsync", or several: "syncdir,write@2"
    std::string errnoName = "EIO";
    int nth = 1;
    int times = 1;        // how many calls in a row, from the nth on
    bool stop = false;    // stop the program before the call instead of failing it
    bool hangUp = false;  // the test hangs up on it: no leak check (see sanitizer_options.h)
    // The shim counts no call until the test arms it (ArmFault), right
    // before the input that starts the change, so that "write" is the
    // change's first write, whatever the loads and saves before it did.
    bool fromChange = false;
};

// The step of "step@nth", as the shim's log names it.
inline std::string StepName(const std::string& steps) {
    return steps.substr(0, steps.find('@'));
}

// Steps as a test's name may hold them, which takes no '@': "write@2" as
// "write_2".
inline std::string InTestName(std::string steps) {
    std::replace(steps.begin(), steps.end(), '@', '_');
    return steps;
}

inline std::string StudentFolder(const ProgramOnTerminal& t) {
    return t.dataHome() + "/studentdb";
}

inline std::string FaultLogPath(const ProgramOnTerminal& t) {
    return t.home() + "/faults.log";
}

inline std::string FaultArmPath(const ProgramOnTerminal& t) {
    return t.home() + "/fault.armed";
}

// Types `line` as the input that makes a change: once the screen waits for
// it, so that nothing before it counts, the shim is armed, and from then on
// counts the calls of a fault given `fromChange`.
inline bool ArmAndEnterLine(ProgramOnTerminal& t, const std::string& line) {
    return t.waitForRead(ReadMode::Line) && std::ofstream(FaultArmPath(t)) && t.enterLine(line);
}

inline StartOptions WithFault(const ProgramOnTerminal& t, const Fault& fault, StartOptions options = {}) {
    // A sanitized program checks that its runtime comes first among the
    // libraries; a preloaded one comes before it, which is meant here.
    const std::string asanOptions =
        AsanOptionsWith(std::string("verify_asan_link_order=0") + (fault.hangUp ? ":detect_leaks=0" : ""));
    options.setEnvironment.insert(
        options.setEnvironment.end(),
        {std::string("LD_PRELOAD=") + STUDENTDB_FAULT_SHIM, asanOptions,
         "STUDENTDB_FAIL_DIR=" + StudentFolder(t), "STUDENTDB_FAIL_STEP=" + fault.steps,
         "STUDENTDB_FAIL_ERRNO=" + fault.errnoName, "STUDENTDB_FAIL_NTH=" + std::to_string(fault.nth),
         "STUDENTDB_FAIL_TIMES=" + std::to_string(fault.times),
         std::string("STUDENTDB_FAIL_ACTION=") + (fault.stop ? "stop" : "fail"),
         "STUDENTDB_FAIL_LOG=" + FaultLogPath(t)});
    if (fault.fromChange) {
        options.setEnvironment.push_back("STUDENTDB_FAIL_ARM=" + FaultArmPath(t));
    }
    return options;
}

// What the shim has done: one line per call it failed or stopped at.
inline std::string FaultLog(const ProgramOnTerminal& t) {
    return readFile(FaultLogPath(t)).value_or("");
}

// True once the process has stopped (state T), as the shim's stop makes it.
inline bool WaitUntilStopped(pid_t pid, Timeout timeout = kDefaultTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t end = line.rfind(')');
        if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace e2e
