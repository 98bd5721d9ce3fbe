#include "io/report.h"

#include <cstdarg>

#include "io/text_out.h"

// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style front to vfprintf; the compiler checks its formats.
int ReportFailure(FILE* err, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int status = ReportFailureV(err, format, args);
    va_end(args);
    return status;
}

int ReportFailureV(FILE* err, const char* format, va_list args) {
    // A message that cannot be shown leaves nothing else to do.
    (void)io::WriteToStream(err, "studentdb: ");
    (void)io::PrintToStreamV(err, format, args);
    (void)io::WriteToStream(err, "\n");
    (void)fflush(err);
    return 1;
}
