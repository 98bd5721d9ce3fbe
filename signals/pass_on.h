// A handler that does its part and then lets the signal take the action that
// was in place before it: the program's default (ending it, dumping core,
// stopping it) or a handler installed earlier, which then does its own part
// in turn. The console puts the terminal back this way, and the store
// removes its spare file; either may be installed over the other.
#pragma once

#include <signal.h>

namespace signals {

// Installs `ours` for `sig` and keeps the action it replaces in `*before`.
// A signal ignored at start, as under nohup, stays ignored: then, or when a
// call fails, nothing is installed and the result is false.
inline bool InstallUnlessIgnored(int sig, const struct sigaction& ours, struct sigaction* before) {
    return sigaction(sig, nullptr, before) == 0 && before->sa_handler != SIG_IGN &&
           sigaction(sig, &ours, nullptr) == 0;
}

// From inside the handler for `sig`: puts `before` back, raises the signal
// so that it takes that action at once (the handler is installed with
// SA_NODEFER), and, should the program go on after all (a stop, then a
// continue; an earlier handler that returns), puts this handler back.
// Raised with this handler still in place, the signal would only come back
// here, so if `before` cannot be put back the signal is dropped.
inline void PassOn(int sig, const struct sigaction& before) {
    struct sigaction ours;
    if (sigaction(sig, &before, &ours) == 0) {
        // raise cannot fail for the signal being handled, nor sigaction for
        // an action that was in place a moment ago.
        (void)raise(sig);
        (void)sigaction(sig, &ours, nullptr);
    }
}

}  // namespace signals
