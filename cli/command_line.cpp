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

// The set --encoding names, opened before the file is: an unknown one is a
// usage error; a set the system could not open (for lack of memory) is a
// failure, with the system's reason.
int OpenFileCharset(const char* name) {
    int failure = 0;
    if (theFileCharset.Open(name, &failure)) {
        return 0;
    }
    if (failure == EINVAL) {
        ReportUsageError("unknown character set '%s'", name);
        return kExitUsageError;
    }
    return ReportFailure(stderr, "character set '%s': %s", name, strerror(failure));
}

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
    if (options.encoding != nullptr) {
        if (int status = OpenFileCharset(options.encoding); status != 0) {
            return status;
        }
    }
    if (!UseStudentFile(options)) {
        return kExitFailure;
    }
    switch (options.command) {
    case CCommand::kExport:
        return ExportRecords(theStudents.m_fileName, options.format, theFileCharset, stdout, stderr,
                             theStudents.MissingFolder(), options.csv, options.lockWait);
    case CCommand::kImport:
        return ImportRecords(theStudents, options.importFile, options.replace, theFileCharset, stderr,
                             options.lockWait);
    default:
        return RunMainMenu(options.lockWait);
    }
}

void EndCommandLine() {
    theStudents.RemoveSpareFile();
}
