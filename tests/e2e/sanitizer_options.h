// Sanitizer settings for the program started by the tests that hang up on
// it. A hang-up sends the program SIGHUP and SIGCONT, and the kernel may do
// so a moment after the program has already seen its input end and begun to
// exit. In a sanitized build that moment can fall into the leak check at
// exit, and a SIGCONT then cancels the stop LeakSanitizer waits for: the
// program never ends. Such runs therefore leave the leak check off (the
// program allocates nothing anyway); every other sanitizer check stays on.
#pragma once

#include <cstdlib>
#include <string>

#include "terminal_session.h"

namespace e2e {

// The test run's own ASAN_OPTIONS, if any, followed by `extra`.
inline std::string AsanOptionsWith(const std::string& extra) {
    const char* own = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" + (own != nullptr && *own != '\0' ? std::string(own) + ":" : "") + extra;
}

inline StartOptions ForHangUps(StartOptions options = {}) {
    options.setEnvironment.push_back(AsanOptionsWith("detect_leaks=0"));
    return options;
}

}  // namespace e2e
