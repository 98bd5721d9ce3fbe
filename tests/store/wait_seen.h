// The store's notices of a wait for the lock, counted, and the waits the
// tests set: one short enough for a test, and one noticed at once, so that
// a test sees that a load or a change waits without timing it.
#pragma once

#include <atomic>
#include <chrono>

#include "store/store.h"

struct CWaitSeen {
    std::atomic<int> shown{0};    // notices that a wait began
    std::atomic<int> cleared{0};  // notices that it ended

    // Noticed after 20 ms, given up after 300 ms.
    CLockWait ShortWait() {
        return Wait(std::chrono::milliseconds(20), std::chrono::milliseconds(300));
    }
    // Noticed at once, given up only after a minute.
    CLockWait NoticeAtOnce() {
        return Wait(std::chrono::milliseconds(0), std::chrono::minutes(1));
    }

private:
    CLockWait Wait(std::chrono::milliseconds noticeAfter, std::chrono::milliseconds giveUpAfter) {
        CLockWait wait;
        wait.noticeAfter = noticeAfter;
        wait.giveUpAfter = giveUpAfter;
        wait.notice = [](bool waiting, void* context) {
            auto* seen = static_cast<CWaitSeen*>(context);
            ++(waiting ? seen->shown : seen->cleared);
        };
        wait.context = this;
        return wait;
    }
};
