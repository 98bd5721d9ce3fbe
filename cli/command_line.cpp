#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/options.h"
#include "cli/usage.h"
#include "io/report.h"
#include "screens/screens.h"
#include "transfer/transfer.h"

namespace {

// A file the user named is used as given; one too long for the store is
// refused before anything is read.
bool UseStudentFile(const COptions& options) {
    if (options.studentFile == nullptr || theStudents.UseFileAsGiven(options.studentFile)) {
        return true;
    }
    ReportFailure(stderr, "%s: %s", options.studentFile, strerror(ENAMETOOLONG));
    return false;
}

}  // namespace

int RunCommandLine(int argc, char* argv[]) {
    COptions options;
    if (!ParseOptions(argc, argv, options)) {
        return kExitUsageError;
    }
    switch (options.command) {
    case CCommand::kHelp:
        return WriteHelp();
    case CCommand::kVersion:
        return WriteVersion();
    default:
        break;
    }
    // An unknown set is a usage error too, found before the file is opened.
    if (options.encoding != nullptr && !theFileCharset.Open(options.encoding)) {
        ReportUsageError("unknown character set '%s'", options.encoding);
        return kExitUsageError;
    }
    if (!UseStudentFile(options)) {
        return kExitFailure;
    }
    switch (options.command) {
    case CCommand::kExport:
        return ExportRecords(theStudents.m_fileName, options.format, theFileCharset, stdout, stderr,
                             theStudents.MissingFolder(), options.csv);
    case CCommand::kImport:
        return ImportRecords(theStudents, options.importFile, options.replace, theFileCharset);
    default:
        return RunMainMenu();
    }
}
