// The record list with 100 records: the load it starts with and the drawing
// into the output buffer, with and without sending the screen on.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "console/console.h"
#include "console/console_internal.h"
#include "screens/screens.h"
#include "store/students.h"
#include "system/data_path.h"

namespace {

// Points the program's store at a fresh data folder for one benchmark, the
// way the program itself finds its file, and puts the environment back
// afterwards. The store was made before main, from the real environment, so
// it is pointed here at the file the fresh environment maps to; the user's
// own student file is never reached.
class CBenchDataHome {
public:
    explicit CBenchDataHome(const std::string& dir) {
        if (const char* old = getenv("XDG_DATA_HOME")) {
            m_old = old;
        }
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        char path[sizeof theStudents.m_fileName];
        m_ok = MapDataPath("c:\\students.bin", path, sizeof path) &&
               strncmp(path, dir.c_str(), dir.size()) == 0 &&
               mkdir((dir + "/studentdb").c_str(), 0700) == 0 && theStudents.UseFileAsGiven(path);
    }
    ~CBenchDataHome() {
        if (m_old) {
            setenv("XDG_DATA_HOME", m_old->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }
    CBenchDataHome(const CBenchDataHome&) = delete;
    CBenchDataHome& operator=(const CBenchDataHome&) = delete;

    bool ok() const {
        return m_ok;
    }

private:
    std::optional<std::string> m_old;
    bool m_ok = false;
};

// The size of one whole list screen, as it would reach the terminal.
long ScreenBytes(const CBenchDir& dir) {
    const std::string path = dir / "screen.out";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    console_internal::UseOutput(fd);
    ViewRecords();
    FlushOutput();
    console_internal::UseOutput(NullFd());
    struct stat st;
    long size = fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
    close(fd);
    return size;
}

enum class ESend {
    kNo,
    kDevNull
};

void BM_ViewRecords(benchmark::State& state, EFieldLength length, ESend send) {
    const int16_t count = 100;
    CBenchDir dir;
    CBenchDataHome home(dir.path());
    CStudents fixture(theStudents.m_fileName, NoSyncFileCalls());
    if (!dir.ok() || !home.ok() || !FillStore(fixture, count, length)) {
        state.SkipWithError("cannot make the student file");
        return;
    }
    const long screenBytes = ScreenBytes(dir);

    for (auto _ : state) {
        ViewRecords();
        if (send == ESend::kDevNull) {
            FlushOutput();  // one write of the whole screen
        } else {
            console_internal::UseOutput(NullFd());  // drops the screen, no system call
        }
    }
    if (theStudents.m_nMaxStudents != count) {
        state.SkipWithError("the list did not load every record");
    }

    state.counters["screen_bytes"] = static_cast<double>(screenBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * screenBytes);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ViewRecords, typical_100_draw, EFieldLength::kTypical, ESend::kNo);
BENCHMARK_CAPTURE(BM_ViewRecords, typical_100_send, EFieldLength::kTypical, ESend::kDevNull);
BENCHMARK_CAPTURE(BM_ViewRecords, full_fields_100_draw, EFieldLength::kFull, ESend::kNo);
