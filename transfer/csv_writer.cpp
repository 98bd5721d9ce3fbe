/*
 * Writes the header and the records as CSV straight to a COutput. WriteCsvRecord sends both texts
 * through WriteCsvField, which quotes only where NeedsQuotes finds cause; the age skips that
 * check, as a decimal number holds nothing to quote.
 */
#include "transfer/csv_writer.h"

#include <iterator>
#include <string_view>

namespace {

// The bytes that end a field or a line, or start a quoted one.
constexpr std::string_view kSpecial = ",\"\r\n";

// An empty text needs no quotes, so it leaves nothing between its commas.
bool NeedsQuotes(const char* text, size_t length) {
    const std::string_view field(text, length);
    return field.starts_with(' ') || field.ends_with(' ') ||
           field.find_first_of(kSpecial) != std::string_view::npos;
}

}  // namespace

void WriteCsvHeader(COutput& out) {
    for (size_t i = 0; i < std::size(kCsvColumns); ++i) {
        if (i != 0) {
            out.Write(',');
        }
        out.Write(kCsvColumns[i]);
    }
    out.Write('\n');
}

void WriteCsvField(COutput& out, const char* text, size_t length) {
    if (!NeedsQuotes(text, length)) {
        out.Write(text, length);
        return;
    }
    // The quotes inside are doubled so that a reader can tell them from the closing one: a"b goes
    // out as "a""b".
    out.Write('"');
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '"') {
            out.Write('"');
        }
        out.Write(text[i]);
    }
    out.Write('"');
}

void WriteCsvRecord(COutput& out, const char* name, size_t nameLength, int32_t age, const char* dept,
                    size_t deptLength) {
    WriteCsvField(out, name, nameLength);
    out.Write(',');
    out.WriteNumber(age);
    out.Write(',');
    WriteCsvField(out, dept, deptLength);
    out.Write('\n');
}
