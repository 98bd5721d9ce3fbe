/*
 * Writes a header and records as CSV lines ended by a bare LF, quoting a text field only where its
 * bytes need it.
 */
#include "transfer/csv_writer.h"

#include <iterator>
#include <string_view>

namespace {

// Beside the separator, the bytes that end a line or start a quoted field.
constexpr std::string_view kSpecial = "\"\r\n";

bool NeedsQuotes(const char* text, size_t length, char separator) {
    const std::string_view field(text, length);
    // Some CSV programs trim the outer spaces of an unquoted field; CCsvReader keeps them either
    // way. An empty field gets no quotes.
    return field.starts_with(' ') || field.ends_with(' ') ||
           field.find_first_of(kSpecial) != std::string_view::npos ||
           field.find(separator) != std::string_view::npos;
}

}  // namespace

void WriteCsvHeader(COutput& out, char separator) {
    for (size_t i = 0; i < std::size(kCsvColumns); ++i) {
        if (i != 0) {
            out.Write(separator);
        }
        out.Write(kCsvColumns[i]);
    }
    out.Write('\n');
}

void WriteCsvField(COutput& out, const char* text, size_t length, char separator) {
    if (!NeedsQuotes(text, length, separator)) {
        out.Write(text, length);
        return;
    }
    out.Write('"');
    for (size_t i = 0; i < length; ++i) {
        // A quote inside is doubled, so a"b goes out as "a""b" and ReadQuoted keeps one of the
        // pair.
        if (text[i] == '"') {
            out.Write('"');
        }
        out.Write(text[i]);
    }
    out.Write('"');
}

// Field order is fixed here but the header's comes from kCsvColumns, so change both together.
void WriteCsvRecord(COutput& out, const char* name, size_t nameLength, int32_t age, const char* dept,
                    size_t deptLength, char separator) {
    WriteCsvField(out, name, nameLength, separator);
    out.Write(separator);
    out.WriteNumber(age);
    out.Write(separator);
    WriteCsvField(out, dept, deptLength, separator);
    out.Write('\n');
}
