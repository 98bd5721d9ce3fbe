/*
 * Prints the help and version texts on standard output and turns the outcome into an exit status.
 * The help goes out in three pieces, since the data folder's wording comes from a call and stands
 * between two fixed texts. Both writers hand their result to one closing step, which flushes the
 * stream before success is reported.
 */
#include "cli/usage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "io/report.h"
#include "io/text_out.h"
#include "store/store.h"

#ifndef STUDENTDB_VERSION
#error "STUDENTDB_VERSION must give the project's version"
#endif

namespace {

// Ends after "in " without a line end, so that the folder's words finish the sentence and kHelpEnd
// adds its full stop.
constexpr char kHelp[] = R"(Usage: studentdb [OPTION]...
  or:  studentdb [OPTION]... export [--format=FORMAT] [--delimiter=SEP] [--bom]
  or:  studentdb [OPTION]... import [--replace] FILE
Keep up to 100 student records (name, age, department) in one file.
Without a command, show the menu to add, edit, list and delete records.

Commands:
  export               write every record to standard output
  import FILE          read records as CSV from FILE ('-' for standard
                         input) and add them after the existing ones

Options:
  -f, --file=PATH         use the student file PATH, exactly as given
  -e, --encoding=CHARSET  the character set of the texts in the student file
                            (CP437, CP850, ISO-8859-1, ... any name iconv
                            knows); without it the texts are taken as UTF-8
      --format=FORMAT     export as csv (the default) or json
      --delimiter=SEP     export: ',' (the default), ';' or 'tab' between
                            CSV fields, as the spreadsheet expects
      --bom               export: a UTF-8 byte order mark before the CSV,
                            for a spreadsheet opened with a double-click
      --replace           import: the records read replace all existing ones
  -h, --help              show this help and exit
  -V, --version           show the version and exit

Without --file the student file is $STUDENTDB_FILE when that is set, else
students.bin in )";

// After the data folder's place, which differs between the systems.
constexpr char kHelpEnd[] = R"(.

Exit status: 0 on success, 1 on failure, 2 on a usage error.
)";

// Output that cannot be written (a full disk, a closed pipe) is a failure.
int Finish(bool written) {
    // Buffered output may fail only at the flush, and ferror catches an error left by an earlier
    // write. A failed write skips the flush, which could change errno before the message uses it.
    if (!written || fflush(stdout) != 0 || ferror(stdout)) {
        return ReportFailure(stderr, "cannot write to standard output: %s", strerror(errno));
    }
    return kExitOk;
}

}  // namespace

int WriteHelp() {
    // The - 1 keeps the array's closing NUL out of the output; the first failed piece stops the
    // rest.
    const bool written = io::WriteToStream(stdout, kHelp, sizeof kHelp - 1) &&
                         io::WriteToStream(stdout, DataFolderInWords()) &&
                         io::WriteToStream(stdout, kHelpEnd, sizeof kHelpEnd - 1);
    return Finish(written);
}

int WriteVersion() {
    // The literals are joined at compile time, so STUDENTDB_VERSION must be a quoted string.
    return Finish(io::WriteToStream(stdout, "studentdb " STUDENTDB_VERSION "\n"));
}
