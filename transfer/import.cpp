// studentdb import: records read from CSV, checked whole, then saved at once.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <system_error>

#include "io/fits.h"
#include "io/report.h"
#include "io/text_out.h"
#include "store/store.h"
#include "text/utf8.h"
#include "transfer/csv_reader.h"
#include "transfer/csv_writer.h"
#include "transfer/lock_notice.h"
#include "transfer/outcome_text.h"
#include "transfer/transfer.h"

namespace {

constexpr size_t kFields = std::size(kCsvColumns);
constexpr std::string_view kBlanks = " \t";

// The one place where import changes the student file: under the store's
// lock, after the records the file holds then, or in the place of all.
COutcome SaveImported(CStudents& store, const CStudent* records, int16_t count, bool replace) {
    return replace ? store.ReplaceRecords(records, count) : store.AppendRecords(records, count);
}

// What a failure's message names: the input or the student file, and a
// line of the input (from 1; 0 for none).
struct CPlace {
    const char* name;
    long line;
};

// Why an import stopped, kept to be said once, where it ends:
// "NAME: REASON", or "NAME:LINE: REASON".
struct CImportFailure {
    CPlace place = {nullptr, 0};  // no name while nothing failed
    // The longest reason: a missing folder's path and the system's text.
    char reason[CStudentFileReader::kFolderReasonSize] = {};

    bool failed() const {
        return place.name != nullptr;
    }
};

CImportFailure FailedAt(const CPlace& place, const char* format, ...) __attribute__((format(printf, 2, 3)));

// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style front to vsnprintf; the compiler checks its formats.
CImportFailure FailedAt(const CPlace& place, const char* format, ...) {
    CImportFailure failure;
    failure.place = place;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(failure.reason, sizeof failure.reason, format, args);
    va_end(args);
    // Every reason fits; one that did not would be cut at a whole
    // character, as a console's message too long for its room is.
    if (!io::Fits(n, sizeof failure.reason)) {
        failure.reason[n < 0 ? 0 : utf8::CutLength(failure.reason, sizeof failure.reason - 1)] = '\0';
    }
    return failure;
}

// A failed call of the C library on `name`, errno telling why.
CImportFailure FailedCall(const char* name) {
    return FailedAt({name, 0}, "%s", strerror(errno));
}

// A header typed in a spreadsheet: each name in any letter case, with
// blanks around it.
bool IsColumnName(const CCsvField& field, std::string_view column) {
    if (!field.Fits()) {
        return false;
    }
    std::string_view name(field.bytes, field.length);
    name.remove_prefix(std::min(name.find_first_not_of(kBlanks), name.size()));
    name.remove_suffix(name.size() - (name.find_last_not_of(kBlanks) + 1));
    const auto lower = [](char byte) {
        return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
    };
    return std::ranges::equal(name, column, [&](char typed, char wanted) { return lower(typed) == wanted; });
}

bool IsHeader(const CCsvField* fields, size_t count) {
    if (count != kFields) {
        return false;
    }
    for (size_t i = 0; i < kFields; ++i) {
        if (!IsColumnName(fields[i], kCsvColumns[i])) {
            return false;
        }
    }
    return true;
}

// The fields that count in a row: a spreadsheet writes the empty cells of
// a column formatted past the third as empty fields, which say nothing.
size_t CountedFields(const CCsvReader& reader, size_t count) {
    return count > kFields ? std::max(reader.FilledCount(), kFields) : count;
}

// An optional sign and decimal digits, in the signed 32-bit range.
bool ParseAge(const CCsvField& field, int32_t* age) {
    if (!field.Fits()) {
        return false;
    }
    const char* digits = field.bytes;
    const char* const end = field.bytes + field.length;
    // from_chars takes a '-' but not a '+'.
    if (digits != end && *digits == '+') {
        ++digits;
        if (digits != end && *digits == '-') {
            return false;
        }
    }
    int32_t value = 0;
    const std::from_chars_result parsed = std::from_chars(digits, end, value);
    if (parsed.ec != std::errc() || parsed.ptr != end) {
        return false;
    }
    *age = value;
    return true;
}

// A text field into its 64 bytes, converted to the file's set.
CImportFailure StoreText(const CPlace& place, const CCharset& charset, const CCsvField& field,
                         const char* name, char (&stored)[sizeof(CStudent::name)]) {
    if (field.hasNul) {
        return FailedAt(place, "a NUL byte in the %s", name);
    }
    CConversion conversion = {};
    if (field.Fits()) {
        conversion = charset.FromUtf8(field.bytes, field.length, stored, sizeof stored);
    }
    if (!field.Fits() || conversion.cut) {
        return FailedAt(place, "the %s is longer than 63 bytes%s", name,
                        charset.IsSet() ? " in the file's character set" : "");
    }
    // Export writes UTF-8 only, so a text that is none came from elsewhere
    // (a spreadsheet that saved in its own code page), and JSON could not
    // give it back.
    if (conversion.invalid) {
        return FailedAt(place, "the %s is not valid UTF-8", name);
    }
    if (conversion.lacking) {
        return FailedAt(place, "the %s holds a character that %s lacks", name, charset.Name());
    }
    return {};
}

// The field of column `column` into `record`.
CImportFailure ParseField(const CPlace& place, const CCharset& charset, const CCsvField& field, size_t column,
                          CStudent* record) {
    switch (column) {
    case 0:
        return StoreText(place, charset, field, "name", record->name);
    case 2:
        return StoreText(place, charset, field, "department", record->dept);
    default:
        break;
    }
    if (field.length == 0) {
        return FailedAt(place, "the age is empty");
    }
    if (!ParseAge(field, &record->age)) {
        return FailedAt(place, "the age is not a whole number from -2147483648 to 2147483647");
    }
    return {};
}

// "a line holds exactly 3: name,age,department", the columns apart by the
// header's separator, a tab named.
struct CFieldRule {
    char text[64];
    explicit CFieldRule(char separator) {
        const char shown[] = {separator, '\0'};
        const char* between = separator == '\t' ? "<tab>" : shown;
        (void)snprintf(text, sizeof text, "a line holds exactly 3: name%sage%sdepartment", between, between);
    }
};

CImportFailure ParseRecord(const CPlace& place, const CCharset& charset, const CCsvField* fields,
                           size_t count, char separator, CStudent* record) {
    if (count != kFields) {
        // %lu rather than %zu: the format check of the Windows build knows
        // only the formats of the system's own C library.
        return FailedAt(place, "%lu field%s; %s", static_cast<unsigned long>(count), count == 1 ? "" : "s",
                        CFieldRule(separator).text);
    }
    *record = CStudent{};
    // The texts before the age: a line with faults in both names the text's.
    constexpr size_t kColumnOrder[] = {0, 2, 1};
    for (const size_t column : kColumnOrder) {
        if (CImportFailure failure = ParseField(place, charset, fields[column], column, record);
            failure.failed()) {
            return failure;
        }
    }
    return {};
}

// The reader stopped in a field that no record can hold, the last of
// `count`: its fault is known without the rest of the line.
CImportFailure UnkeptFieldFault(const CPlace& place, const CCharset& charset, const CCsvField* fields,
                                size_t count, char separator) {
    const size_t column = count - 1;
    if (column >= kFields) {
        return FailedAt(place, "more than 3 fields; %s", CFieldRule(separator).text);
    }
    CStudent record{};
    return ParseField(place, charset, fields[column], column, &record);
}

// How many whole records the student file holds now, in `*count`.
CImportFailure CountRecords(const char* studentFile, CMissingFolder missingFolder, const CLockWait& wait,
                            long* count) {
    CStudentFileReader file;
    file.SetLockWait(wait);
    CStudent record;
    *count = 0;
    if (file.Open(studentFile, missingFolder)) {
        while (file.Next(&record)) {
            ++*count;
        }
    }
    if (file.Failed()) {
        return FailedAt({studentFile, 0}, "%s", DescribeUnread(file));
    }
    return {};
}

// Reads and checks the input; the records go to `records`. It stops at the
// first fault, and at the first record past the table's capacity, so that
// an endless input is refused too.
CImportFailure ReadInput(FILE* in, const char* input, const CCharset& charset, long existing,
                         CStudent* records, int16_t* count) {
    CCsvReader reader(in, CCsvReader::kFromInput);
    CCsvField fields[kFields + 1];
    size_t fieldCount = 0;
    for (bool header = true;;) {
        CCsvReader::Result result = reader.ReadRecord(fields, kFields + 1, &fieldCount);
        CPlace place = {input, reader.RecordLine()};
        if (result == CCsvReader::kBadInput) {
            place.line = reader.ErrorLine();
            return FailedAt(place, "%s", reader.Error());
        }
        if (result == CCsvReader::kReadError) {
            return FailedCall(input);
        }
        if (result == CCsvReader::kUnkeptField && !header) {
            return UnkeptFieldFault(place, charset, fields, fieldCount, reader.Separator());
        }
        if (result == CCsvReader::kRecord && reader.FilledCount() == 0) {
            continue;  // a blank line, or a spreadsheet's empty row
        }
        fieldCount = CountedFields(reader, fieldCount);
        if (header) {
            if (result != CCsvReader::kRecord || !IsHeader(fields, fieldCount)) {
                place.line = result == CCsvReader::kEnd ? 1 : place.line;
                return FailedAt(place, "the first line must be the header line name,age,department");
            }
            header = false;
            continue;
        }
        if (result == CCsvReader::kEnd) {
            return {};
        }
        CStudent record;
        if (CImportFailure failure =
                ParseRecord(place, charset, fields, fieldCount, reader.Separator(), &record);
            failure.failed()) {
            return failure;
        }
        if (existing + *count >= CStudents::kCapacity) {
            return FailedAt(place, "there would be more than %d records in all", int{CStudents::kCapacity});
        }
        records[(*count)++] = record;
    }
}

// The import, with its summary on `err` once saved; a failure is returned
// for the one place that says it.
CImportFailure Import(CStudents& store, const char* input, bool replace, const CCharset& charset, FILE* err,
                      std::chrono::milliseconds lockGiveUpAfter) {
    if (const char* reason = UnfitPathReason(store.m_fileName)) {
        return FailedAt({kUnfitPathName, 0}, "%s", reason);
    }
    const CLockWait wait = NoticeOnErrorStream(err, lockGiveUpAfter);
    long existing = 0;
    if (!replace) {
        if (CImportFailure failure = CountRecords(store.m_fileName, store.MissingFolder(), wait, &existing);
            failure.failed()) {
            return failure;
        }
        if (existing > CStudents::kCapacity) {
            return FailedAt({store.m_fileName, 0}, "holds %ld records, more than %d", existing,
                            int{CStudents::kCapacity});
        }
    }
    const bool fromStdin = strcmp(input, "-") == 0;
    FILE* in = fromStdin ? stdin : fopen(input, "rb");
    if (!in) {
        return FailedCall(input);
    }
    CStudent records[CStudents::kCapacity];
    int16_t count = 0;
    const CImportFailure failure = ReadInput(in, input, charset, existing, records, &count);
    // A close that fails may report a read error of its own; nothing is
    // changed yet, so the import can still stop.
    if (!fromStdin && fclose(in) != 0 && !failure.failed()) {
        return FailedCall(input);
    }
    if (failure.failed()) {
        return failure;
    }
    store.SetLockWait(wait);
    store.SetTextsInUtf8(!charset.IsSet());
    const COutcome saved = SaveImported(store, records, count, replace);
    switch (saved.saved()) {
    case CSaved::kSaved:
        (void)io::PrintToStream(err, "studentdb: imported %d record%s; the student file holds %d\n", count,
                                count == 1 ? "" : "s", store.m_nMaxStudents);
        return {};
    case CSaved::kUnsynced:
        // The file holds the records, so the exit status says so, but a
        // power cut may still take them: the summary says that instead.
        (void)io::PrintToStream(err, "studentdb: %s: imported %d record%s, but not yet safe on disk (%s)\n",
                                store.m_fileName, count, count == 1 ? "" : "s", saved.SystemText());
        return {};
    case CSaved::kNotSaved:
        break;
    }
    return FailedAt({store.m_fileName, 0}, "%s", DescribeForCommand(saved));
}

}  // namespace

int ImportRecords(CStudents& store, const char* input, bool replace, const CCharset& charset, FILE* err,
                  std::chrono::milliseconds lockGiveUpAfter) {
    const CImportFailure failure = Import(store, input, replace, charset, err, lockGiveUpAfter);
    if (!failure.failed()) {
        return 0;
    }
    const CPlace& place = failure.place;
    return place.line > 0 ? ReportFailure(err, "%s:%ld: %s", place.name, place.line, failure.reason)
                          : ReportFailure(err, "%s: %s", place.name, failure.reason);
}
