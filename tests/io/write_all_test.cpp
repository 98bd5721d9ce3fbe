// The one loop that writes a whole buffer, against writes scripted to take
// all, part or none of what they are given, or to fail.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "io/write_all.h"

namespace {

// What one write does: take at most `take` bytes, or fail with `errnum`.
struct Step {
    ssize_t take;  // -1: fail
    int errnum;
};

struct WriteCase {
    const char* name;
    std::vector<Step> steps;  // the writes in order; any later write takes all
    bool ok;
    int errnum;           // errno after a failure
    std::string written;  // of "abcdef"
};

// A case by its name, so that the test's listing says which it is.
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteAllThroughErrnoCallOf : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteAllThroughErrnoCallOf, GoesOnWhereAWriteMayAndStopsWhereItMust) {
    const WriteCase& c = GetParam();
    std::string written;
    size_t calls = 0;
    const auto write = [&](const char* bytes, size_t count) -> ssize_t {
        const Step step = calls < c.steps.size() ? c.steps[calls] : Step{static_cast<ssize_t>(count), 0};
        ++calls;
        if (step.take < 0) {
            errno = step.errnum;
            return -1;
        }
        const size_t taken = std::min(count, static_cast<size_t>(step.take));
        written.append(bytes, taken);
        return static_cast<ssize_t>(taken);
    };
    const std::string data = "abcdef";
    errno = 0;
    EXPECT_EQ(io::WriteAllThroughErrnoCall(write, data.data(), data.size()), c.ok);
    if (!c.ok) {
        EXPECT_EQ(errno, c.errnum);
    }
    EXPECT_EQ(written, c.written);
    EXPECT_LE(calls, c.steps.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteAllThroughErrnoCallOf,
    testing::Values(
        WriteCase{"AllAtOnce", {}, true, 0, "abcdef"},
        WriteCase{"OneByteAtATime", {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}, true, 0, "abcdef"},
        WriteCase{"InterruptedThenPart", {{-1, EINTR}, {2, 0}, {-1, EINTR}}, true, 0, "abcdef"},
        WriteCase{"FullDiskMidway", {{4, 0}, {-1, ENOSPC}}, false, ENOSPC, "abcd"},
        WriteCase{"TakesNothingAndSaysNothing", {{3, 0}, {0, 0}}, false, EIO, "abc"},
        WriteCase{"TakesNothingAtOnce", {{0, 0}}, false, EIO, ""}),
    [](const testing::TestParamInfo<WriteCase>& test) { return std::string(test.param.name); });

TEST(WriteAllThroughErrnoCall, NothingToWriteAsksNothing) {
    size_t calls = 0;
    const auto write = [&](const char*, size_t) -> ssize_t {
        ++calls;
        return 0;
    };
    EXPECT_TRUE(io::WriteAllThroughErrnoCall(write, "", 0));
    EXPECT_EQ(calls, 0u);
}

}  // namespace
