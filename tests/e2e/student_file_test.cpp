/*
 * Checks the byte layout of student records in both directions: what the helpers write for a
 * record, and what the parser makes of whole records, overlong fields and a leftover tail.
 */
#include "student_file.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(StudentFileBytes, LaysOutNameAgeLittleEndianAndDept) {
    const std::string bytes = studentRecordBytes({"Ann", -2, "CS"});
    ASSERT_EQ(bytes.size(), kRecordSize);
    std::string expected(kRecordSize, '\0');
    expected.replace(0, 3, "Ann");
    expected.replace(64, 4, "\xFE\xFF\xFF\xFF");
    expected.replace(68, 2, "CS");
    EXPECT_EQ(bytes, expected);
}

TEST(StudentFileBytes, ReadBackWholeRecordsAndUnendedFields) {
    const std::vector<StudentRecord> records = {{"Ann", 20, "CS"},
                                                {std::string(64, 'n'), 0x01020304, std::string(70, 'd')}};
    std::string bytes = studentFileBytes(records);
    ASSERT_EQ(bytes.size(), 2 * kRecordSize);
    // Seven stray bytes are less than a record and must yield nothing; the 70-character department
    // comes back cut to 64.
    bytes += "partial";
    const std::vector<StudentRecord> expected = {{"Ann", 20, "CS"},
                                                 {std::string(64, 'n'), 0x01020304, std::string(64, 'd')}};
    EXPECT_EQ(parseStudentFile(bytes), expected);
}

}  // namespace
}  // namespace e2e
