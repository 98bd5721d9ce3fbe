// Export and import: the student file's records as CSV or JSON on standard
// output, and records read back from CSV into the file. Each returns the
// program's exit status: 0, or 1 after a "studentdb: ..." message on the
// error stream.
#pragma once

#include <chrono>
#include <cstdio>

#include "store/store.h"
#include "text/charset.h"

enum class CExportFormat {
    kCsv,
    kJson
};

// How a CSV export is written for the spreadsheet that opens it: the
// separator between fields (',', or ';' or '\t' where the decimal mark is
// a comma), and a UTF-8 byte order mark first, without which a spreadsheet
// opened with a double-click reads the texts in its 8-bit code page.
struct CCsvStyle {
    char separator = ',';
    bool byteOrderMark = false;
};

// Writes every whole record of the student file at `studentFile` (the path
// itself, with no mapping) to `out`, in file order: all of them, even past
// the 100 the table holds. A missing file has no records. Texts are
// converted from `charset` to UTF-8; in JSON, a text that is no UTF-8 with
// no set to convert it is an error, and then nothing is written to `out`.
// A missing folder is an error too, unless the store makes it at its first
// change (`missingFolder`, the store's own): the path is wrong, not new.
// CSV is written in the `csv` style; JSON has none. A lock another program
// holds is waited for `lockGiveUpAfter` at most, here as in import.
int ExportRecords(const char* studentFile, CExportFormat format, const CCharset& charset, FILE* out = stdout,
                  FILE* err = stderr, CMissingFolder missingFolder = CMissingFolder::kFail,
                  const CCsvStyle& csv = CCsvStyle(),
                  std::chrono::milliseconds lockGiveUpAfter = kLockGiveUpAfter);

// Reads CSV as export writes it from `input` ("-" is standard input), with
// the separator that its header line holds (any of CCsvStyle's), and
// adds its records after those of `store`'s file, or with `replace` puts
// them in the place of all of them, converting texts from UTF-8 to
// `charset`. The whole input is checked before anything is saved: on any
// fault in it the message names the input's line, and the file stays as it
// was. Reading stops at that fault, inside a field that no record can hold,
// or at the first record past the file's 100, so an endless input ends too.
// The save is the store's own, with a one-line summary on `err`.
int ImportRecords(CStudents& store, const char* input, bool replace, const CCharset& charset,
                  FILE* err = stderr, std::chrono::milliseconds lockGiveUpAfter = kLockGiveUpAfter);
