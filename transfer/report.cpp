/*
 * Writes one failure as a prefixed line and returns 1, the program's failing exit status.
 */
#include "transfer/report.h"

#include <cstdarg>

int ReportFailure(FILE* err, const char* format, ...) {
    fputs("studentdb: ", err);
    va_list args;
    va_start(args, format);
    vfprintf(err, format, args);
    va_end(args);
    fputc('\n', err);
    fflush(err);
    return 1;
}
