// CSV reading: what the writer writes comes back byte for byte, and what
// spreadsheets save (CRLF, a CR alone, a byte order mark, no last line end)
// reads alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/csv_reader.h"
#include "transfer_test_support.h"

namespace {

struct ReadRecord {
    std::vector<std::string> fields;
    long line;
};

// error and errorLine are filled only when end is kBadInput. records keeps the rows read before
// the fault.
struct ReadResult {
    std::vector<ReadRecord> records;
    CCsvReader::Result end;
    std::string error;
    long errorLine;
};

ReadResult ReadAll(const std::string& input, char separator = ',') {
    CCapture source(input);
    CCsvReader reader(source.file(), separator);
    ReadResult result;
    CCsvField fields[4];
    size_t count = 0;
    while ((result.end = reader.ReadRecord(fields, 4, &count)) == CCsvReader::kRecord) {
        ReadRecord record{{}, reader.RecordLine()};
        for (size_t i = 0; i < count && i < 4; ++i)
            record.fields.emplace_back(fields[i].bytes, fields[i].length);
        result.records.push_back(record);
    }
    if (result.end == CCsvReader::kBadInput) {
        result.error = reader.Error();
        result.errorLine = reader.ErrorLine();
    }
    return result;
}

TEST(CsvReader, ReadsBackEveryFieldTheWriterWrites) {
    for (const CsvFieldCase& c : TrickyCsvFields()) {
        SCOPED_TRACE(c.what);
        for (const char* lineEnd : {"\n", "\r\n", ""}) {
            // The field stands first and last, so its end is met once at a comma and once at the
            // line end, or at the end of the input when lineEnd is empty.
            ReadResult read = ReadAll(c.csv + ",x," + c.csv + lineEnd);
            ASSERT_EQ(read.end, CCsvReader::kEnd);
            ASSERT_EQ(read.records.size(), 1u);
            EXPECT_EQ(read.records[0].fields, (std::vector<std::string>{c.text, "x", c.text}));
        }
    }
}

struct InputCase {
    const char* what;
    std::string input;
    std::vector<std::vector<std::string>> records;
    std::vector<long> lines;
};

// Each case's input reads to the end as its records, each on its line.
void ExpectRecords(const std::vector<InputCase>& cases, char separator) {
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult read = ReadAll(c.input, separator);
        EXPECT_EQ(read.end, CCsvReader::kEnd);
        ASSERT_EQ(read.records.size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(read.records[i].fields, c.records[i]);
            EXPECT_EQ(read.records[i].line, c.lines[i]);
        }
    }
}

TEST(CsvReader, ReadsLineEndsQuotesAndAByteOrderMarkAsSpreadsheetsWriteThem) {
    const std::vector<InputCase> cases = {
        {"LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"CRLF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"no last line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"CR alone, as classic Mac OS ends lines", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"CR alone after a closing quote", "\"a\"\r\"b\"\r", {{"a"}, {"b"}}, {1, 2}},
        {"each CR alone ends a line of its own", "a\r\r\rb", {{"a"}, {""}, {""}, {"b"}}, {1, 2, 3, 4}},
        {"line ends mixed", "a\rb\r\nc\nd", {{"a"}, {"b"}, {"c"}, {"d"}}, {1, 2, 3, 4}},
        {"a CR inside quotes is the next line", "\"a\rb\",c\rd\r", {{"a\rb", "c"}, {"d"}}, {1, 3}},
        {"a byte order mark",
         "\xEF\xBB\xBF"
         "a,b\n",
         {{"a", "b"}},
         {1}},
        {"a mark's first bytes are text",
         "\xEF\xBB"
         "a\n",
         {{"\xEF\xBB"
           "a"}},
         {1}},
        {"a line end inside quotes is the next line", "\"a\nb\",c\nd\n", {{"a\nb", "c"}, {"d"}}, {1, 3}},
        {"empty fields", ",,\n\"\",,\"\"\n", {{"", "", ""}, {"", "", ""}}, {1, 2}},
        {"an empty line is one empty field", "a\n\nb\n", {{"a"}, {""}, {"b"}}, {1, 2, 3}},
        {"a quote inside an unquoted field is text", "a\"b\n", {{"a\"b"}}, {1}},
        {"nothing at all", "", {}, {}},
    };
    ExpectRecords(cases, ',');
}

// Told to take the separator from the input, the reader takes the first
// of a comma, a semicolon and a tab outside quotes, and only that one after.
TEST(CsvReader, TakesTheSeparatorThatTheFirstLineHolds) {
    const std::vector<InputCase> cases = {
        {"a comma", "a,b;c\td\n", {{"a", "b;c\td"}}, {1}},
        {"a semicolon", "a;b,c\td\ne;f,g\n", {{"a", "b,c\td"}, {"e", "f,g"}}, {1, 2}},
        {"a tab", "a\tb,c;d\n", {{"a", "b,c;d"}}, {1}},
        {"after a quoted field", "\"a,b\";c\n", {{"a,b", "c"}}, {1}},
        {"inside quotes none counts", "\"a,b;c\"\td\n", {{"a,b;c", "d"}}, {1}},
        {"a line with none leaves it open", "a\nb;c,d\n", {{"a"}, {"b", "c,d"}}, {1, 2}},
    };
    ExpectRecords(cases, CCsvReader::kFromInput);
}

// What counts of a row is up to its last field that is not empty: a
// spreadsheet writes its empty rows as ",,", and the empty cells of a
// column past the last as empty fields.
TEST(CsvReader, CountsTheFieldsUpToTheLastOneFilled) {
    const struct {
        std::string input;
        size_t count;
        size_t filled;
    } cases[] = {
        {"a,b,c\n", 3, 3},    {"a,b,\n", 3, 2},   {"a,,\n", 3, 1},       {",,\n", 3, 0},
        {"\n", 1, 0},         {"\r\n", 1, 0},     {"\"\",\"\"\n", 2, 0}, {" \n", 1, 1},
        {"a,b,c,,,\n", 6, 3}, {",,,,,x\n", 6, 6}, {",,,,,,,,\n", 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        CCapture source(c.input);
        CCsvReader reader(source.file());
        CCsvField fields[2];  // the fields past these are counted too
        size_t count = 0;
        ASSERT_EQ(reader.ReadRecord(fields, 2, &count), CCsvReader::kRecord);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(reader.FilledCount(), c.filled);
    }
}

struct BadCase {
    const char* what;
    std::string input;
    std::string error;
    long line;
};

TEST(CsvReader, NamesTheFaultAndItsLine) {
    const std::vector<BadCase> cases = {
        {"a quote never closed, named where it opened", "a\nb,\"c\nd\ne\n", "a quote that is never closed",
         2},
        {"text after a closing quote", "a\n\"b\"c,d\n", "text after a closing quote", 2},
        {"text after a closing quote, behind lines that CR ends", "a\r\"b\"c\rd\r",
         "text after a closing quote", 2},
        {"a quote never closed, behind lines that CR ends", "a\rb\r\"c\rd\r", "a quote that is never closed",
         3},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult read = ReadAll(c.input);
        EXPECT_EQ(read.end, CCsvReader::kBadInput);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.errorLine, c.line);
    }
}

// A field longer than its buffer, or holding a NUL, is one that no record
// can hold: the reader stops inside it and reads nothing more, so that an
// endless line ends the read too.
TEST(CsvReader, AFieldNoRecordCanHoldEndsTheReadInsideIt) {
    const std::string longText(1000, 'q');
    const size_t past = CCsvField::kCapacity + 1;
    const struct {
        const char* what;
        std::string input;
        size_t count;  // the fields counted, the unkept one the last
        bool hasNul;
        long consumed;  // the input's bytes read up to the stop
    } cases[] = {
        {"a long field", "x," + longText + ",y\nz\n", 2, false, static_cast<long>(2 + past)},
        {"a long field in quotes", "x,\"" + longText + "\"\n", 2, false, static_cast<long>(3 + past)},
        {"a long field past those kept", "a,b,c," + longText + "\n", 4, false, static_cast<long>(6 + past)},
        {"a NUL", "x,a" + std::string(1, '\0') + "b\nz\n", 2, true, 4},
        {"a NUL in quotes", "\"" + std::string(1, '\0') + "\"\n", 1, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCapture source(c.input);
        CCsvReader reader(source.file());
        CCsvField fields[3];
        size_t count = 0;
        ASSERT_EQ(reader.ReadRecord(fields, 3, &count), CCsvReader::kUnkeptField);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(ftell(source.file()), c.consumed);
        if (c.count <= 3) {
            const CCsvField& field = fields[c.count - 1];
            EXPECT_EQ(field.hasNul, c.hasNul);
            EXPECT_EQ(field.Fits(), c.hasNul);
            if (!c.hasNul) {
                EXPECT_EQ(field.length, past);
                EXPECT_EQ(std::string(field.bytes, CCsvField::kCapacity),
                          longText.substr(0, CCsvField::kCapacity));
            }
        }
        EXPECT_EQ(reader.ReadRecord(fields, 3, &count), CCsvReader::kUnkeptField);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(ftell(source.file()), c.consumed) << "read on after the stop";
    }
}

}  // namespace
