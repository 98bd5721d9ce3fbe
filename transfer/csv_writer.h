// CSV as spreadsheets read it (RFC 4180, with LF line ends): a header line,
// then one line a record. A field is quoted, each '"' in it doubled, when it
// holds a comma, a quote, CR or LF, or begins or ends with a space, so that
// every byte comes back as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transfer/output.h"

// The header line's fields, in order, as the reader checks them too.
inline constexpr const char* kCsvColumns[] = {"name", "age", "department"};

void WriteCsvHeader(COutput& out);
void WriteCsvField(COutput& out, const char* text, size_t length);
// One record's line: the two texts of `nameLength` and `deptLength` bytes.
void WriteCsvRecord(COutput& out, const char* name, size_t nameLength, int32_t age, const char* dept,
                    size_t deptLength);
