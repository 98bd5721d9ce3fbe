// The runs of saves whose every crash state the crash test checks, each
// with the calls of its copies logged as `skip` says.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "crash_run.h"

namespace crash {

struct CScenario {
    const char* name;  // a test name's part
    const char* file;  // the student file under the run's root
    std::function<void(CCrashRun&, CRecordingFileCalls::CSkip)> run;
};

// Its name in a failing test's line.
inline void PrintTo(const CScenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

const std::vector<CScenario>& Scenarios();

const CScenario& ScenarioNamed(const std::string& name);

}  // namespace crash
