// CSV as spreadsheets read it (RFC 4180, with LF line ends): a header line,
// then one line a record, the fields apart by a separator: a comma, or the
// ';' or tab that a spreadsheet where the decimal mark is a comma expects.
// A field is quoted, each '"' in it doubled, when it holds the separator, a
// quote, CR or LF, or begins or ends with a space, so that every byte comes
// back as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transfer/output.h"

// The header line's fields, in order, as the reader checks them too.
inline constexpr const char* kCsvColumns[] = {"name", "age", "department"};

// The bytes of a UTF-8 byte order mark, which tells a spreadsheet opened
// with a double-click that the file is UTF-8.
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

void WriteCsvHeader(COutput& out, char separator = ',');
void WriteCsvField(COutput& out, const char* text, size_t length, char separator = ',');
// One record's line: the two texts of `nameLength` and `deptLength` bytes.
void WriteCsvRecord(COutput& out, const char* name, size_t nameLength, int32_t age, const char* dept,
                    size_t deptLength, char separator = ',');
