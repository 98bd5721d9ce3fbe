// Reads CSV as the writer writes it, and as spreadsheets save it: LF or
// CRLF line ends, fields in quotes holding separators, doubled quotes and
// line ends, a last line with or without its line end, and a UTF-8 byte
// order mark at the start, which is skipped. Input of any length is read
// through buffers of a fixed size.
#pragma once

#include <cstddef>
#include <cstdio>

// One field as read, its quotes taken off. A longer field is counted whole
// in `length` but keeps only as many bytes as `bytes` holds.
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
        kRecord,    // a record was read
        kEnd,       // no record is left
        kBadInput,  // the input is no CSV: Error(), at ErrorLine()
        kReadError  // errno tells why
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
        kFault  // bad input or a read error
    };
    FieldEnd ReadField(CCsvField* field);
    FieldEnd ReadQuoted(CCsvField* field);
    int Get();
    void Unget(int byte);
    void SkipByteOrderMark();
    bool IsSeparator(int byte);
    FieldEnd Bad(const char* error, long line);

    FILE* m_in;
    long m_line;
    long m_recordLine;
    size_t m_filled = 0;
    bool m_started;
    const char* m_error;
    long m_errorLine = 0;
    char m_separator;
    // Bytes read ahead and put back, the last put back first: the byte
    // order mark's first two, and the one behind it.
    int m_back[3] = {};
    size_t m_pushedBack = 0;
};
