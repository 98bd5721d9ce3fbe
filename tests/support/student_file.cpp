/*
 * Converts between student records and the fixed layout of the file. Encoding overwrites the
 * fields of a zero-filled record in place, so padding needs no step of its own. Decoding walks the
 * bytes one record size at a time and reads the same offsets.
 */
#include "student_file.h"

#include <algorithm>

namespace student_file {

namespace {

constexpr std::size_t kAgeOffset = kTextFieldSize;
constexpr std::size_t kDeptOffset = kTextFieldSize + 4;

void putText(std::string& bytes, std::size_t offset, std::string_view text) {
    const std::size_t length = std::min(text.size(), kTextFieldSize);
    // Puts in as many bytes as it takes out, so the record keeps its size and the later offsets
    // hold.
    bytes.replace(offset, length, text.substr(0, length));
}

std::string getText(std::string_view record, std::size_t offset) {
    const std::string_view field = record.substr(offset, kTextFieldSize);
    return std::string(field.substr(0, field.find('\0')));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const StudentRecord& record) {
    return out << "{\"" << record.name << "\", " << record.age << ", \"" << record.dept << "\"}";
}

std::string studentRecordBytes(const StudentRecord& record) {
    std::string bytes(kRecordSize, '\0');
    putText(bytes, 0, record.name);
    // Unsigned, so that the shifts work on plain bits: 300 (0x12C) is stored as 2C 01 00 00, and
    // -1 as FF FF FF FF.
    const auto age = static_cast<uint32_t>(record.age);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[kAgeOffset + i] = static_cast<char>((age >> (8 * i)) & 0xFFu);
    }
    putText(bytes, kDeptOffset, record.dept);
    return bytes;
}

std::string studentFileBytes(const std::vector<StudentRecord>& records) {
    std::string bytes;
    for (const StudentRecord& record : records) {
        bytes += studentRecordBytes(record);
    }
    return bytes;
}

std::vector<StudentRecord> parseStudentFile(std::string_view bytes) {
    std::vector<StudentRecord> records;
    // 300 bytes give records at 0 and 132; one at 264 would need 396 bytes, so the last 36 are
    // left out.
    for (std::size_t offset = 0; offset + kRecordSize <= bytes.size(); offset += kRecordSize) {
        const std::string_view raw = bytes.substr(offset, kRecordSize);
        uint32_t age = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // Where char is signed, a byte such as 0x80 would widen to 0xFFFFFF80 and fill the
            // higher bytes of the age with ones.
            age |= static_cast<uint32_t>(static_cast<unsigned char>(raw[kAgeOffset + i])) << (8 * i);
        }
        records.push_back({getText(raw, 0), static_cast<int32_t>(age), getText(raw, kDeptOffset)});
    }
    return records;
}

}  // namespace student_file
