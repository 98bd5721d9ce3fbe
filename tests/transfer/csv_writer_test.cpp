// CSV writing: a field is quoted only when a reader would take it apart
// otherwise, and its bytes are never changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/csv_writer.h"
#include "transfer_test_support.h"

namespace {

// Finish comes before Text, so that what COutput may still hold has reached the stream; 0 means
// that no write failed.
std::string Written(const std::string& text) {
    CCapture capture;
    COutput out(capture.file());
    WriteCsvField(out, text.data(), text.size());
    EXPECT_EQ(out.Finish(), 0);
    return capture.Text();
}

TEST(CsvWriter, QuotesAFieldOnlyWhenAReaderWouldTakeItApart) {
    for (const CsvFieldCase& c : TrickyCsvFields()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written(c.text), c.csv);
    }
}

TEST(CsvWriter, WritesTheHeaderThenOneLineARecordWithLfEnds) {
    CCapture capture;
    COutput out(capture.file());
    WriteCsvHeader(out);
    WriteCsvRecord(out, "Ann", 3, 20, "Physics, Applied", 16);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int before the
    // minus is applied. Empty texts come out as nothing between the commas, without quotes.
    WriteCsvRecord(out, "", 0, -2147483647 - 1, "", 0);
    EXPECT_EQ(out.Finish(), 0);
    EXPECT_EQ(capture.Text(), "name,age,department\nAnn,20,\"Physics, Applied\"\n,-2147483648,\n");
}

// With another separator, a field that holds it is quoted, and a comma in
// a field is a byte like any other.
TEST(CsvWriter, WritesTheSeparatorAskedForAndQuotesAFieldThatHoldsIt) {
    const struct {
        char separator;
        std::string csv;
    } cases[] = {
        {',', "name,age,department\na;b,-1,\"c,d\te\"\n"},
        {';', "name;age;department\n\"a;b\";-1;c,d\te\n"},
        {'\t', "name\tage\tdepartment\na;b\t-1\t\"c,d\te\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        CCapture capture;
        COutput out(capture.file());
        WriteCsvHeader(out, c.separator);
        WriteCsvRecord(out, "a;b", 3, -1, "c,d\te", 5, c.separator);
        EXPECT_EQ(out.Finish(), 0);
        EXPECT_EQ(capture.Text(), c.csv);
    }
}

TEST(CsvWriter, AFullDiskIsReportedWithItsReason) {
    // This device opens like any file but fails each write with ENOSPC, which Finish has to hand
    // back.
    FILE* full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    COutput out(full);
    WriteCsvHeader(out);
    EXPECT_EQ(out.Finish(), ENOSPC);
    fclose(full);
}

}  // namespace
