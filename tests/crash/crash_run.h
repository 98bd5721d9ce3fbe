// A run of saves on a student file, logged call by call, and the check of
// every state that a power cut during it may leave (crash_model.h). Each
// state is built as a real folder and loaded by the store's own reader.
// It must hold exactly a table that the run may have left there at that
// point: the old one or the new one during a save, and the new one from
// the save's last folder sync before it said it was saved. On each, one
// more change must then succeed and lose nothing, and leave nothing of the
// dead save beside the file.
//
//   CCrashRun run("students.bin");
//   run.Start();
//   CStudents store(run.path().c_str(), run.Copy());
//   run.Save("add", store, Add, CEnd::kSaved);
//   CReport report = run.Check();
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crash_log.h"
#include "recording_file_calls.h"
#include "store/students.h"
#include "store_test_support.h"

namespace crash {

// How a logged save ended.
enum class CEnd {
    kSaved,     // the screen said saved
    kNotSaved,  // the screen said not saved
    kKilled     // it said nothing: the copy died on the way
};

struct CFailure {
    size_t point;      // the crash came after this many calls
    std::string kind;  // "lost", "torn", "unsaved kept", "next change"
    std::string detail;
};

struct CReport {
    size_t points = 0;   // places a crash may fall, between two calls
    size_t states = 0;   // states checked, over every point
    size_t folders = 0;  // distinct folders built and loaded
    std::vector<CFailure> failures;

    bool Has(const std::string& kind) const;
    std::string Describe(size_t most = 4) const;
};

class CCrashRun {
public:
    // `file` is the student file's path under the run's root folder.
    explicit CCrashRun(std::string file);

    const std::string& root() const {
        return m_dir.path();
    }
    std::string path() const {
        return m_dir / m_file;
    }
    std::string operator/(const std::string& name) const {
        return m_dir / name;
    }

    // The tree as it is now is where the log starts, and on the disk whole.
    void Start();
    // A copy of the program's system calls, logged; `skip` is for the
    // model's own test.
    CRecordingFileCalls& Copy(CRecordingFileCalls::CSkip skip = CRecordingFileCalls::CSkip::kNothing);
    // Runs `change` on `store` as one logged save, which must end as `end`.
    void Save(const std::string& what, CStudents& store, const std::function<COutcome(CStudents&)>& change,
              CEnd end);

    CReport Check() const;

private:
    struct CSave {
        std::string what;
        size_t begin;
        size_t end;
        size_t newFrom;  // the first point that must show the new table
        CEnd how;
        std::string before;
        std::string after;
    };
    std::vector<std::string> Acceptable(size_t point) const;
    std::string TableNow() const;
    std::string Intended(const std::function<COutcome(CStudents&)>& change) const;

    CTempDir m_dir;
    std::string m_file;
    std::optional<CCrashLog> m_log;
    std::vector<std::unique_ptr<CRecordingFileCalls>> m_copies;
    std::vector<CSave> m_saves;
    std::string m_start;  // the table before the first save
};

}  // namespace crash
