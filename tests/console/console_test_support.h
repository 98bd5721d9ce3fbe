// Small helpers shared by the console tests: descriptors that close
// themselves, reading back what the console sent, names for the tests of a
// table, a fixture that gives every test fresh console state, and one that
// also collects the output in a pipe.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/console_internal.h"
#include "test_platform.h"

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        Close();
    }
    int get() const {
        return m_fd;
    }
    void Close() {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    int* out() {
        return &m_fd;
    }

private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
    Pipe() {
        int fds[2];
        if (test_platform::MakePipe(fds)) {
            *read.out() = fds[0];
            *write.out() = fds[1];
        }
    }
};

inline void WriteString(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        long n = test_platform::WriteSome(fd, bytes.data(), bytes.size());
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Everything `fd` offers without waiting.
inline std::string ReadAvailable(int fd) {
    std::string got;
    char chunk[4096];
    while (test_platform::WaitReadable(fd, 0)) {
        long n = test_platform::ReadSome(fd, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        got.append(chunk, static_cast<size_t>(n));
    }
    return got;
}

// Reads from `fd` until `marker` has arrived (or nothing comes for a long
// while) and returns everything before the marker.
inline std::string ReadUntil(int fd, std::string_view marker) {
    std::string got;
    char chunk[4096];
    while (got.find(marker) == std::string::npos && test_platform::WaitReadable(fd, 10000)) {
        long n = test_platform::ReadSome(fd, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        got.append(chunk, static_cast<size_t>(n));
    }
    size_t at = got.find(marker);
    return at == std::string::npos ? got : got.substr(0, at);
}

// Names each test of a table after its case's `name`.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Every test starts with no pending output, output to /dev/null and an
// empty memory input that is not failed.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        *m_null.out() = open(test_platform::NullDevice(), O_WRONLY);
        console_internal::UseOutput(m_null.get());
        UseInput("");
    }
    void TearDown() override {
        console_internal::UseOutput(m_null.get());
        console_internal::UseInputBytes(nullptr, 0);
    }
    // The bytes are kept by the fixture, so they outlive the reads.
    void UseInput(std::string bytes) {
        m_input = std::move(bytes);
        console_internal::UseInputBytes(m_input.data(), m_input.size());
    }
    std::string Unread() const {
        return std::string(console_internal::UnreadInput());
    }

private:
    Fd m_null;
    std::string m_input;
};

// Collects the console's output in a pipe.
class CapturedOutput : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        console_internal::UseOutput(m_pipe.write.get());
    }
    std::string Sent() {
        FlushOutput();
        return SentSoFar();
    }
    // What has reached the pipe, with nothing sent now.
    std::string SentSoFar() {
        return ReadAvailable(m_pipe.read.get());
    }

private:
    Pipe m_pipe;
};
