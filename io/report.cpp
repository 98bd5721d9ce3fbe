#include "io/report.h"

#include <cstdarg>

// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style front to vfprintf; the compiler checks its formats.
int ReportFailure(FILE* err, const char* format, ...) {
    fputs("studentdb: ", err);
    va_list args;
    va_start(args, format);
    vfprintf(err, format, args);
    va_end(args);
    fputc('\n', err);
    (void)fflush(err);  // a message that cannot be shown leaves nothing else to do
    return 1;
}
