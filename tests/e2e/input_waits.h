// For the test programs whose tests wait until the program reads its input
// (waitForRead): where this machine does not show a process's waits, every
// test of the program is skipped, with the reason, before any runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "terminal_session.h"

namespace e2e {

class CInputWaitsSeen : public testing::Environment {
public:
    void SetUp() override {
        if (const std::optional<std::string> why = inputWaitsUnseen()) {
            // A skip here runs no test, and gtest marks none skipped; the
            // mark is what ctest goes by.
            std::printf("[  SKIPPED ] every test of this program: %s\n", why->c_str());
            GTEST_SKIP() << *why;
        }
    }
};

// One environment for the program, however many of its files include this.
inline testing::Environment* const kInputWaitsSeen = testing::AddGlobalTestEnvironment(new CInputWaitsSeen);

}  // namespace e2e
