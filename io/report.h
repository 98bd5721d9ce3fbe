// The one form of every failure message the program writes on its error
// stream, from the command line's usage errors to export's and import's
// faults.
#pragma once

#include <cstdarg>
#include <cstdio>

// Writes "studentdb: ", the message printf style, and a line end to `err`;
// returns 1, the exit status of a failed run.
int ReportFailure(FILE* err, const char* format, ...) __attribute__((format(printf, 2, 3)));
int ReportFailureV(FILE* err, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
