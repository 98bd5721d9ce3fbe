// studentdb import: records read from CSV, checked whole, then saved at once.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <system_error>

#include "io/report.h"
#include "io/text_out.h"
#include "store/store.h"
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

// Where a fault in the input is, for its message.
struct CInputPlace {
    const char* input;
    long line;
    FILE* err;
};

int ReportAt(const CInputPlace& place, const char* fault, const char* field = "", const char* extra = "") {
    return ReportFailure(place.err, "%s:%ld: %s%s%s", place.input, place.line, fault, field, extra);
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

// A text field into its 64 bytes, converted to the file's set; 0, or 1
// after the message.
int StoreText(const CInputPlace& place, const CCharset& charset, const CCsvField& field, const char* name,
              char (&stored)[sizeof(CStudent::name)]) {
    if (field.hasNul) {
        return ReportAt(place, "a NUL byte in the ", name);
    }
    CConversion conversion = {};
    if (field.Fits()) {
        conversion = charset.FromUtf8(field.bytes, field.length, stored, sizeof stored);
    }
    if (!field.Fits() || conversion.cut) {
        return ReportAt(place, "the ", name,
                        charset.IsSet() ? " is longer than 63 bytes in the file's character set"
                                        : " is longer than 63 bytes");
    }
    // Export writes UTF-8 only, so a text that is none came from elsewhere
    // (a spreadsheet that saved in its own code page), and JSON could not
    // give it back.
    if (conversion.invalid) {
        return ReportAt(place, "the ", name, " is not valid UTF-8");
    }
    if (conversion.lacking) {
        return ReportFailure(place.err, "%s:%ld: the %s holds a character that %s lacks", place.input,
                             place.line, name, charset.Name());
    }
    return 0;
}

// The field of column `column` into `record`; 0, or 1 after the message.
int ParseField(const CInputPlace& place, const CCharset& charset, const CCsvField& field, size_t column,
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
        return ReportAt(place, "the age is empty");
    }
    if (!ParseAge(field, &record->age)) {
        return ReportAt(place, "the age is not a whole number from -2147483648 to 2147483647");
    }
    return 0;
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

int ParseRecord(const CInputPlace& place, const CCharset& charset, const CCsvField* fields, size_t count,
                char separator, CStudent* record) {
    if (count != kFields) {
        // %lu rather than %zu: the format check of the Windows build knows
        // only the formats of the system's own C library.
        return ReportFailure(place.err, "%s:%ld: %lu field%s; %s", place.input, place.line,
                             static_cast<unsigned long>(count), count == 1 ? "" : "s",
                             CFieldRule(separator).text);
    }
    *record = CStudent{};
    return ParseField(place, charset, fields[0], 0, record) != 0 ||
                   ParseField(place, charset, fields[2], 2, record) != 0 ||
                   ParseField(place, charset, fields[1], 1, record) != 0
               ? 1
               : 0;
}

// The reader stopped in a field that no record can hold, the last of
// `count`: its fault is known without the rest of the line.
int ReportUnkeptField(const CInputPlace& place, const CCharset& charset, const CCsvField* fields,
                      size_t count, char separator) {
    const size_t column = count - 1;
    if (column >= kFields) {
        return ReportAt(place, "more than 3 fields; ", CFieldRule(separator).text);
    }
    CStudent record{};
    return ParseField(place, charset, fields[column], column, &record);
}

// How many whole records the student file holds now; -1 after the message
// when it cannot be read.
long CountRecords(const char* studentFile, CMissingFolder missingFolder, const CLockWait& wait, FILE* err) {
    CStudentFileReader file;
    file.SetLockWait(wait);
    CStudent record;
    long count = 0;
    if (file.Open(studentFile, missingFolder)) {
        while (file.Next(&record)) {
            ++count;
        }
    }
    if (file.Failed()) {
        ReportFailure(err, "%s: %s", studentFile, DescribeUnread(file));
        return -1;
    }
    return count;
}

// Reads and checks the input; the records go to `records`. It stops at the
// first fault, and at the first record past the table's capacity, so that
// an endless input is refused too.
int ReadInput(FILE* in, const char* input, const CCharset& charset, long existing, CStudent* records,
              int16_t* count, FILE* err) {
    CCsvReader reader(in, CCsvReader::kFromInput);
    CCsvField fields[kFields + 1];
    size_t fieldCount = 0;
    for (bool header = true;;) {
        CCsvReader::Result result = reader.ReadRecord(fields, kFields + 1, &fieldCount);
        CInputPlace place = {input, reader.RecordLine(), err};
        if (result == CCsvReader::kBadInput) {
            place.line = reader.ErrorLine();
            return ReportAt(place, reader.Error());
        }
        if (result == CCsvReader::kReadError) {
            return ReportFailure(err, "%s: %s", input, strerror(errno));
        }
        if (result == CCsvReader::kUnkeptField && !header) {
            return ReportUnkeptField(place, charset, fields, fieldCount, reader.Separator());
        }
        if (result == CCsvReader::kRecord && reader.FilledCount() == 0) {
            continue;  // a blank line, or a spreadsheet's empty row
        }
        fieldCount = CountedFields(reader, fieldCount);
        if (header) {
            if (result != CCsvReader::kRecord || !IsHeader(fields, fieldCount)) {
                place.line = result == CCsvReader::kEnd ? 1 : place.line;
                return ReportAt(place, "the first line must be the header line name,age,department");
            }
            header = false;
            continue;
        }
        if (result == CCsvReader::kEnd) {
            return 0;
        }
        CStudent record;
        if (ParseRecord(place, charset, fields, fieldCount, reader.Separator(), &record) != 0) {
            return 1;
        }
        if (existing + *count >= CStudents::kCapacity) {
            return ReportFailure(err, "%s:%ld: there would be more than %d records in all", input, place.line,
                                 int{CStudents::kCapacity});
        }
        records[(*count)++] = record;
    }
}

}  // namespace

int ImportRecords(CStudents& store, const char* input, bool replace, const CCharset& charset, FILE* err,
                  std::chrono::milliseconds lockGiveUpAfter) {
    if (!NamesStudentFile(store.m_fileName, err)) {
        return 1;
    }
    const CLockWait wait = NoticeOnErrorStream(err, lockGiveUpAfter);
    long existing = 0;
    if (!replace) {
        existing = CountRecords(store.m_fileName, store.MissingFolder(), wait, err);
        if (existing < 0) {
            return 1;
        }
        if (existing > CStudents::kCapacity) {
            return ReportFailure(err, "%s: holds %ld records, more than %d", store.m_fileName, existing,
                                 int{CStudents::kCapacity});
        }
    }
    const bool fromStdin = strcmp(input, "-") == 0;
    FILE* in = fromStdin ? stdin : fopen(input, "rb");
    if (!in) {
        return ReportFailure(err, "%s: %s", input, strerror(errno));
    }
    CStudent records[CStudents::kCapacity];
    int16_t count = 0;
    int status = ReadInput(in, input, charset, existing, records, &count, err);
    // A close that fails may report a read error of its own; nothing is
    // changed yet, so the import can still stop.
    if (!fromStdin && fclose(in) != 0 && status == 0) {
        return ReportFailure(err, "%s: %s", input, strerror(errno));
    }
    if (status != 0) {
        return status;
    }
    store.SetLockWait(wait);
    store.SetTextsInUtf8(!charset.IsSet());
    const COutcome saved = SaveImported(store, records, count, replace);
    switch (saved.saved()) {
    case CSaved::kSaved:
        (void)io::PrintToStream(err, "studentdb: imported %d record%s; the student file holds %d\n", count,
                                count == 1 ? "" : "s", store.m_nMaxStudents);
        return 0;
    case CSaved::kUnsynced:
        // The file holds the records, so the exit status says so, but a
        // power cut may still take them: the summary says that instead.
        (void)io::PrintToStream(err, "studentdb: %s: imported %d record%s, but not yet safe on disk (%s)\n",
                                store.m_fileName, count, count == 1 ? "" : "s", saved.SystemText());
        return 0;
    case CSaved::kNotSaved:
        break;
    }
    return ReportFailure(err, "%s: %s", store.m_fileName, DescribeForCommand(saved));
}
