// Reads CSV as the writer writes it, and as spreadsheets save it: LF, CRLF
// or CR line ends (the last from classic Mac OS), fields in quotes holding
// separators, doubled quotes and line ends, a last line with or without its
// line end, and a UTF-8 byte order mark at the start, which is skipped.
// Input of any length is read through buffers of a fixed size, and a field
// that no record can hold ends the reading inside it, so that an endless
// line is never read to its end.
#pragma once

#include <cstddef>
#include <cstdio>

// One field as read, its quotes taken off. Reading stops in a field once it
// is one byte longer than `bytes` holds, or holds a NUL.
struct CCsvField {
    static constexpr size_t kCapacity = 256;
    char bytes[kCapacity];
    size_t length;
    bool hasNul;

    bool Fits() const {
        return length <= kCapacity;
    }
};

// The separators spreadsheets write: a comma, or where the decimal mark is
// a comma, a semicolon; a tab in "tab-separated values".
inline constexpr char kCsvSeparators[] = {',', ';', '\t'};

class CCsvReader {
public:
    // A reader told to take the separator from the input takes the first of
    // kCsvSeparators that stands outside quotes, and from then on that one
    // alone: a header line names the separator of every line after it.
    static constexpr char kFromInput = '\0';

    explicit CCsvReader(FILE* in, char separator = ',')
        : m_in(in), m_line(1), m_recordLine(1), m_started(false), m_error(nullptr), m_separator(separator) {}

    enum Result {
        kRecord,       // a record was read
        kEnd,          // no record is left
        kUnkeptField,  // the record's last field counted is too long to keep or holds a NUL,
                       // and nothing after it is read, now or later
        kBadInput,     // the input is no CSV: Error(), at ErrorLine()
        kReadError     // errno tells why
    };

    // Reads the next record into `fields`; as many as `capacity` are kept,
    // and all are counted in `*count`.
    Result ReadRecord(CCsvField* fields, size_t capacity, size_t* count);

    // The line the last record read began on, from 1.
    long RecordLine() const {
        return m_recordLine;
    }
    // How many of the last record's fields there are up to its last one
    // that is not empty, those past `capacity` counted too: 0 for a blank
    // line or a spreadsheet's empty row (",,"), and fewer than all when the
    // row ends in empty cells.
    size_t FilledCount() const {
        return m_filled;
    }
    // The separator between fields; a comma while a reader that takes it
    // from the input has met none.
    char Separator() const {
        return m_separator != kFromInput ? m_separator : ',';
    }
    const char* Error() const {
        return m_error;
    }
    long ErrorLine() const {
        return m_errorLine;
    }

private:
    enum FieldEnd {
        kSeparator,
        kLineEnd,
        kInputEnd,
        kUnkept,  // a field no record can hold
        kFault    // bad input or a read error
    };
    FieldEnd ReadField(CCsvField* field);
    FieldEnd ReadQuoted(CCsvField* field);
    FieldEnd EndCrLine();
    int Peek();
    int Get();
    void SkipByteOrderMark();
    bool IsSeparator(int byte);
    FieldEnd Bad(const char* error, long line);

    FILE* m_in;
    long m_line;
    long m_recordLine;
    size_t m_filled = 0;
    bool m_started;
    bool m_stopped = false;
    const char* m_error;
    long m_errorLine = 0;
    char m_separator;
    int m_last = EOF;  // the byte Get() took last, to count a CRLF as one line end
    // Bytes read but not taken yet, in order: at most the three of a byte
    // order mark's place. The end of the input, once read, stays.
    int m_ahead[3] = {};
    size_t m_aheadNext = 0;
    size_t m_aheadEnd = 0;
};
