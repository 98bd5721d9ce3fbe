// What a script is told. A script cannot see the screen, so a change the
// screen calls not made would pass for made; it gets a line on standard
// error instead, and the run's exit status says that something failed.

#include <cstdarg>
#include <cstdio>

#include "console/console.h"
#include "console/console_internal.h"
#include "io/report.h"

namespace {

// One run, one verdict.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
bool g_toldOfFailure = false;

}  // namespace

// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style front to vfprintf; the compiler checks its formats.
void TellScriptOfFailure(const char* format, ...) {
    if (console_internal::InputIsTerminal()) {
        return;
    }
    g_toldOfFailure = true;
    va_list args;
    va_start(args, format);
    (void)ReportFailureV(stderr, format, args);
    va_end(args);
}

bool ScriptToldOfFailure() {
    return g_toldOfFailure;
}
