// Reads arbitrary bytes as import's CSV, then writes every record read back
// with export's writer and reads that again.
//
// What must hold:
//   - the reader ends, at the end of the input, at a fault it names with
//     a line that the input has, or inside the first field that is longer
//     than its buffer or holds a NUL, and never keeps more of a field than
//     its buffer holds;
//   - each record starts on a line no earlier than the one before it;
//   - the fields counted up to the last one filled are no more than all,
//     every kept field past them is empty, and the last of them is not;
//   - whatever fields were read, the writer's CSV of them, behind its
//     header line, reads back as the very same fields, byte for byte;
//   - all of that with the separator taken from the input, as import
//     reads: written with the one found, the fields read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "transfer/csv_reader.h"
#include "transfer/csv_writer.h"

namespace {

constexpr size_t kKept = 4;

using Record = std::vector<std::string>;

struct Read {
    std::vector<Record> records;  // those read whole: all their fields kept
    CCsvReader::Result end;
    char separator;  // the reader's at the end
};

Read ReadAll(const std::string& input, char separator) {
    FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    FUZZ_CHECK(in != nullptr || input.empty());
    Read read{{}, CCsvReader::kEnd, separator != CCsvReader::kFromInput ? separator : ','};
    if (!in)
        return read;
    long lines = 1;  // a line is what an LF, a CR or a CRLF ends
    for (size_t i = 0; i < input.size(); ++i)
        lines += input[i] == '\r' || (input[i] == '\n' && (i == 0 || input[i - 1] != '\r'));
    CCsvReader reader(in, separator);
    CCsvField fields[kKept];
    size_t count = 0;
    long lastLine = 0;
    while ((read.end = reader.ReadRecord(fields, kKept, &count)) == CCsvReader::kRecord) {
        FUZZ_CHECK(count >= 1);
        FUZZ_CHECK(reader.RecordLine() >= lastLine && reader.RecordLine() <= lines);
        lastLine = reader.RecordLine();
        const size_t filled = reader.FilledCount();
        FUZZ_CHECK(filled <= count);
        FUZZ_CHECK(filled == 0 || filled > kKept || fields[filled - 1].length != 0);
        for (size_t i = filled; i < count && i < kKept; ++i)
            FUZZ_CHECK(fields[i].length == 0);
        bool whole = count <= kKept;
        Record record;
        for (size_t i = 0; i < count && i < kKept; ++i) {
            FUZZ_CHECK(fields[i].length <= input.size());
            FUZZ_CHECK(fields[i].Fits() && !fields[i].hasNul);
            record.emplace_back(fields[i].bytes, fields[i].length);
        }
        if (whole)
            read.records.push_back(record);
    }
    FUZZ_CHECK(read.end == CCsvReader::kEnd || read.end == CCsvReader::kBadInput ||
               read.end == CCsvReader::kUnkeptField);
    if (read.end == CCsvReader::kUnkeptField) {
        FUZZ_CHECK(count >= 1);
        if (count <= kKept)
            FUZZ_CHECK(fields[count - 1].hasNul || fields[count - 1].length == CCsvField::kCapacity + 1);
    }
    if (read.end == CCsvReader::kBadInput)
        FUZZ_CHECK(reader.Error() != nullptr && reader.ErrorLine() >= 1 && reader.ErrorLine() <= lines);
    read.separator = reader.Separator();
    fclose(in);
    return read;
}

std::string Written(const std::vector<Record>& records, char separator) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FUZZ_CHECK(out != nullptr);
    {
        COutput output(out);
        // As in export, a header line comes first: a text that began the
        // output with the bytes of a byte order mark would lose them.
        WriteCsvHeader(output, separator);
        for (const Record& record : records) {
            for (size_t i = 0; i < record.size(); ++i) {
                if (i != 0)
                    output.Write(separator);
                WriteCsvField(output, record[i].data(), record[i].size(), separator);
            }
            output.Write('\n');
        }
        FUZZ_CHECK(output.Finish() == 0);
    }
    fclose(out);
    std::string written(text, size);
    free(text);
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Record header = {"name", "age", "department"};
    for (const char separator : {',', CCsvReader::kFromInput}) {
        const Read first = ReadAll(input, separator);
        Read again = ReadAll(Written(first.records, first.separator), separator);
        FUZZ_CHECK(again.end == CCsvReader::kEnd);
        FUZZ_CHECK(again.separator == first.separator);
        FUZZ_CHECK(!again.records.empty() && again.records[0] == header);
        again.records.erase(again.records.begin());
        FUZZ_CHECK(again.records == first.records);
    }
    return 0;
}
