// Loading and saving the student file with 0, 1 and 100 records. A save is
// timed twice: as the program does it, fsyncs included, and with the syncs
// skipped, so the disk's share and the program's own share are seen apart.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "store/students.h"

namespace {

void BM_ReadRecords(benchmark::State& state) {
    const auto count = static_cast<int16_t>(state.range(0));
    CBenchDir dir;
    CStudents store((dir / "students.bin").c_str(), NoSyncFileCalls());
    if (!dir.ok() || !FillStore(store, count)) {
        state.SkipWithError("cannot make the student file");
        return;
    }
    for (auto _ : state) {
        const int16_t loaded = store.ReadRecords();
        if (loaded != count) {
            state.SkipWithError("the load did not return every record");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count *
                            static_cast<int64_t>(sizeof(CStudent)));
}

void BM_WriteRecords(benchmark::State& state, CFileCalls& fs) {
    const auto count = static_cast<int16_t>(state.range(0));
    CBenchDir dir;
    CStudents store((dir / "students.bin").c_str(), fs);
    if (!dir.ok() || !FillStore(store, count)) {
        state.SkipWithError("cannot make the student file");
        return;
    }
    for (auto _ : state) {
        const COutcome status = store.WriteRecords();
        if (!status.ok()) {
            state.SkipWithError(status.Reason());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count *
                            static_cast<int64_t>(sizeof(CStudent)));
}

}  // namespace

BENCHMARK(BM_ReadRecords)->Arg(0)->Arg(1)->Arg(100);
BENCHMARK_CAPTURE(BM_WriteRecords, fsync, CFileCalls::Default())->Arg(0)->Arg(1)->Arg(100);
BENCHMARK_CAPTURE(BM_WriteRecords, no_sync, NoSyncFileCalls())->Arg(0)->Arg(1)->Arg(100);
