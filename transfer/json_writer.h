// The records as one JSON array of objects, one object a line:
//   [
//   {"name": "Ann", "age": 20, "department": "Physics"},
//   {"name": "Bob", "age": 21, "department": "Law"}
//   ]
// and "[]" when there are none. Texts must be UTF-8; quotes, backslashes
// and control characters are escaped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transfer/output.h"

class CJsonArrayWriter {
public:
    explicit CJsonArrayWriter(COutput& out) : m_out(out), m_records(0) {}

    void WriteRecord(const char* name, size_t nameLength, int32_t age, const char* dept, size_t deptLength);
    // Ends the array; call once, after the last record.
    void Finish();

private:
    COutput& m_out;
    long m_records;
};

// A JSON string of the `length` bytes of UTF-8 `text`, quotes included.
void WriteJsonString(COutput& out, const char* text, size_t length);
