// What the command line asks for, read GNU style with getopt_long: options
// may stand before and after the subcommand, "--opt VALUE" and
// "--opt=VALUE" alike, and "--" ends the options.
#pragma once

#include <chrono>

#include "transfer/transfer.h"  // CExportFormat, CCsvStyle, kLockGiveUpAfter

enum class CCommand {
    kMenu,
    kExport,
    kImport,
    kHelp,
    kVersion
};

struct COptions {
    CCommand command = CCommand::kMenu;
    // --file, else a non-empty STUDENTDB_FILE, used as given; nullptr: the
    // file in the data folder.
    const char* studentFile = nullptr;
    // --encoding, the character set of the file's texts; nullptr: the texts
    // are bytes, taken to be UTF-8.
    const char* encoding = nullptr;
    CExportFormat format = CExportFormat::kCsv;  // export --format
    CCsvStyle csv;                               // export --delimiter, --bom
    bool replace = false;                        // import --replace
    const char* importFile = nullptr;            // import FILE; "-" is standard input
    // STUDENTDB_LOCK_WAIT: how long a lock another program holds is waited
    // for.
    std::chrono::seconds lockWait = kLockGiveUpAfter;
};

// Reads `argv` into `options`; the strings stay those of `argv` and the
// environment. On a usage error writes "studentdb: ..." and the pointer to
// --help on standard error and returns false. The character set's name is
// not checked here.
bool ParseOptions(int argc, char* argv[], COptions& options);

// Writes "studentdb: " and the message, printf style, then the pointer to
// --help, on standard error.
void ReportUsageError(const char* format, ...) __attribute__((format(printf, 1, 2)));
