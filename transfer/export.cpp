// studentdb export: every whole record of the student file, as CSV or JSON.
#include <cstring>

#include "console/terminal.h"
#include "io/report.h"
#include "store/store.h"
#include "text/display.h"
#include "transfer/csv_writer.h"
#include "transfer/json_writer.h"
#include "transfer/lock_notice.h"
#include "transfer/outcome_text.h"
#include "transfer/transfer.h"

namespace {

// A record's texts as UTF-8, each field converted whole, so none of it is
// out of reach.
struct CShownRecord {
    static constexpr size_t kTextSize = CCharset::ShownSize(sizeof(CStudent::name));
    char name[kTextSize];
    char dept[kTextSize];
    CConversion nameShown;
    CConversion deptShown;
};

void Show(const CCharset& charset, const CStudent& record, CShownRecord* shown) {
    shown->nameShown = charset.ToUtf8(record.name, sizeof record.name, shown->name, sizeof shown->name);
    shown->deptShown = charset.ToUtf8(record.dept, sizeof record.dept, shown->dept, sizeof shown->dept);
}

// On a terminal a text could hold an escape sequence that retitles or
// recolours it, so it is shown as the list shows it: each control
// character, and each byte that is no UTF-8, as "?". A file or a pipe gets
// the bytes as they are.
void ShowOnTerminal(CShownRecord* shown) {
    shown->nameShown.length = display::ShowInPlace(shown->name, shown->nameShown.length);
    shown->deptShown.length = display::ShowInPlace(shown->dept, shown->deptShown.length);
}

// JSON must be UTF-8 throughout, and a failed export writes nothing, so
// every text is checked before the first byte goes out. With a set, the
// conversion has made every text UTF-8.
int CheckUtf8(CStudentFileReader& file, const char* studentFile, const CCharset& charset, FILE* err) {
    if (charset.IsSet()) {
        return 0;
    }
    CStudent record;
    CShownRecord shown;
    for (long serial = 1; file.Next(&record); ++serial) {
        Show(charset, record, &shown);
        const char* field = shown.nameShown.invalid   ? "name"
                            : shown.deptShown.invalid ? "department"
                                                      : nullptr;
        if (field) {
            return ReportFailure(err,
                                 "%s: record %ld: the %s is not valid UTF-8; name the file's character set "
                                 "with --encoding",
                                 studentFile, serial, field);
        }
    }
    if (file.Failed() || !file.Rewind()) {
        return ReportFailure(err, "%s: %s", studentFile, DescribeUnread(file));
    }
    return 0;
}

}  // namespace

int ExportRecords(const char* studentFile, CExportFormat format, const CCharset& charset, FILE* out,
                  FILE* err, CMissingFolder missingFolder, const CCsvStyle& csv,
                  std::chrono::milliseconds lockGiveUpAfter) {
    if (const char* reason = UnfitPathReason(studentFile)) {
        return ReportFailure(err, "%s: %s", kUnfitPathName, reason);
    }
    CStudentFileReader file;
    file.SetLockWait(NoticeOnErrorStream(err, lockGiveUpAfter));
    if (!file.Open(studentFile, missingFolder)) {
        return ReportFailure(err, "%s: %s", studentFile, DescribeUnread(file));
    }
    if (format == CExportFormat::kJson && CheckUtf8(file, studentFile, charset, err) != 0) {
        return 1;
    }
    const bool toTerminal = terminal::IsTerminal(fileno(out));
    COutput output(out);
    CJsonArrayWriter json(output);
    if (format == CExportFormat::kCsv) {
        if (csv.byteOrderMark) {
            output.Write(kUtf8ByteOrderMark);
        }
        WriteCsvHeader(output, csv.separator);
    }
    CStudent record;
    CShownRecord shown;
    while (file.Next(&record)) {
        Show(charset, record, &shown);
        if (toTerminal) {
            ShowOnTerminal(&shown);
        }
        if (format == CExportFormat::kCsv) {
            WriteCsvRecord(output, shown.name, shown.nameShown.length, record.age, shown.dept,
                           shown.deptShown.length, csv.separator);
        } else {
            json.WriteRecord(shown.name, shown.nameShown.length, record.age, shown.dept,
                             shown.deptShown.length);
        }
    }
    if (format == CExportFormat::kJson) {
        json.Finish();
    }
    int errnum = output.Finish();
    if (file.Failed()) {
        return ReportFailure(err, "%s: %s", studentFile, DescribeUnread(file));
    }
    if (errnum != 0) {
        return ReportFailure(err, "standard output: %s", strerror(errnum));
    }
    return 0;
}
