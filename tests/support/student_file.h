// Builds and reads student files byte by byte, independently of the store's
// own record type, so tests check the file format itself, the store's tests
// and the end-to-end ones with the same encoder:
// back-to-back 132-byte records of name[64] (NUL-ended), a little-endian
// int32 age, and dept[64] (NUL-ended), no header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace student_file {

inline constexpr std::size_t kRecordSize = 132;
inline constexpr std::size_t kTextFieldSize = 64;

struct StudentRecord {
    std::string name;
    int32_t age = 0;
    std::string dept;

    bool operator==(const StudentRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StudentRecord& record);

// One record's 132 bytes. The texts are NUL-padded; a text of 64 bytes or
// more fills its whole field with no NUL (cut to 64 bytes), which is how a
// damaged file is made.
std::string studentRecordBytes(const StudentRecord& record);

// The bytes of a whole student file holding `records` in order.
std::string studentFileBytes(const std::vector<StudentRecord>& records);

// The whole records in `bytes`, in order; a trailing part record is left out
// (check `bytes.size() % kRecordSize` where that matters). A text field is
// read up to its first NUL, or whole when it has none.
std::vector<StudentRecord> parseStudentFile(std::string_view bytes);

}  // namespace student_file

// The end-to-end suites know these as their own.
namespace e2e {
using namespace student_file;
}  // namespace e2e
