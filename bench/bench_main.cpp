// The benchmarks' entry: keeps the console away from the benchmark's own
// output and records where the temporary files live, since a save's cost
// depends mostly on that file system.
#include <sys/vfs.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "console/console_internal.h"

namespace {

// The kind of file system `path` lies on, by name where it is a common one.
std::string FileSystemName(const std::string& path) {
    struct Known {
        unsigned long magic;
        const char* name;
    };
    static const Known kKnown[] = {
        {0xEF53, "ext2/3/4"},      {0x01021994, "tmpfs"}, {0x58465342, "xfs"}, {0x9123683E, "btrfs"},
        {0x794C7630, "overlayfs"}, {0x2FC12FC1, "zfs"},   {0x6969, "nfs"},
    };
    struct statfs info;
    if (statfs(path.c_str(), &info) != 0) {
        return "unknown";
    }
    for (const Known& known : kKnown) {
        if (static_cast<unsigned long>(info.f_type) == known.magic) {
            return known.name;
        }
    }
    char hex[32];
    snprintf(hex, sizeof hex, "magic 0x%lx", static_cast<unsigned long>(info.f_type));
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    // Screens flush before every read; none of that may reach the terminal
    // the results are printed on, and no read may wait on the real keyboard.
    if (NullFd() < 0) {
        perror("/dev/null");
        return 1;
    }
    console_internal::UseOutput(NullFd());
    console_internal::UseInputBytes("", 0);

    const char* tmp = getenv("TMPDIR");
    const std::string base = tmp && tmp[0] ? tmp : "/tmp";
    benchmark::AddCustomContext("temp_folder", base + " (" + FileSystemName(base) + ")");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
