#include "transfer/csv_reader.h"

namespace {

// Keeps `byte` in `field`; false once no record can hold the field, as no
// text or age holds more bytes than its buffer, nor a NUL.
bool Keep(CCsvField* field, int byte) {
    if (field->length < CCsvField::kCapacity) {
        field->bytes[field->length] = static_cast<char>(byte);
    }
    ++field->length;
    field->hasNul = field->hasNul || byte == '\0';
    return field->Fits() && !field->hasNul;
}

}  // namespace

int CCsvReader::Peek() {
    if (m_aheadNext == m_aheadEnd) {
        m_ahead[0] = getc(m_in);
        m_aheadNext = 0;
        m_aheadEnd = 1;
    }
    return m_ahead[m_aheadNext];
}

// Counts lines as it goes: a line is what an LF, a CR or a CRLF ends.
int CCsvReader::Get() {
    int byte = Peek();
    if (byte == EOF) {
        return byte;
    }
    ++m_aheadNext;
    if (byte == '\r' || (byte == '\n' && m_last != '\r')) {
        ++m_line;
    }
    m_last = byte;
    return byte;
}

void CCsvReader::SkipByteOrderMark() {
    const int kMark[] = {0xEF, 0xBB, 0xBF};
    bool matches = true;
    while (matches && m_aheadEnd < 3) {
        m_ahead[m_aheadEnd] = getc(m_in);
        matches = m_ahead[m_aheadEnd] == kMark[m_aheadEnd];
        ++m_aheadEnd;
    }
    m_aheadNext = matches ? m_aheadEnd : 0;
}

// After a CR that ends a line: an LF right behind it is part of the end.
CCsvReader::FieldEnd CCsvReader::EndCrLine() {
    if (Peek() == '\n') {
        Get();
    }
    return kLineEnd;
}

bool CCsvReader::IsSeparator(int byte) {
    if (m_separator != kFromInput) {
        return byte == m_separator;
    }
    for (const char separator : kCsvSeparators) {
        if (byte == separator) {
            m_separator = separator;
            return true;
        }
    }
    return false;
}

CCsvReader::FieldEnd CCsvReader::Bad(const char* error, long line) {
    m_error = error;
    m_errorLine = line;
    return kFault;
}

CCsvReader::Result CCsvReader::ReadRecord(CCsvField* fields, size_t capacity, size_t* count) {
    *count = 0;
    m_filled = 0;
    if (m_stopped) {
        return kUnkeptField;
    }
    if (!m_started) {
        m_started = true;
        SkipByteOrderMark();
    }
    m_recordLine = m_line;
    if (Peek() == EOF) {
        return ferror(m_in) ? kReadError : kEnd;
    }
    CCsvField overflow;  // the fields past `capacity` are read to be counted
    for (;;) {
        CCsvField* field = *count < capacity ? &fields[*count] : &overflow;
        FieldEnd end = ReadField(field);
        if (end == kFault) {
            return m_error ? kBadInput : kReadError;
        }
        ++*count;
        if (field->length != 0) {
            m_filled = *count;
        }
        if (end == kUnkept) {
            m_stopped = true;
            return kUnkeptField;
        }
        if (end != kSeparator) {
            return kRecord;
        }
    }
}

CCsvReader::FieldEnd CCsvReader::ReadField(CCsvField* field) {
    field->length = 0;
    field->hasNul = false;
    int byte = Get();
    if (byte == '"') {
        return ReadQuoted(field);
    }
    for (;; byte = Get()) {
        if (IsSeparator(byte)) {
            return kSeparator;
        }
        switch (byte) {
        case EOF:
            return ferror(m_in) ? kFault : kInputEnd;
        case '\n':
            return kLineEnd;
        case '\r':
            return EndCrLine();
        default:
            break;
        }
        if (!Keep(field, byte)) {
            return kUnkept;
        }
    }
}

// After the opening quote: up to the closing one, which a separator, a line
// end or the end of the input must follow.
CCsvReader::FieldEnd CCsvReader::ReadQuoted(CCsvField* field) {
    const long opened = m_line;
    for (;;) {
        int byte = Get();
        if (byte == EOF) {
            return ferror(m_in) ? kFault : Bad("a quote that is never closed", opened);
        }
        if (byte == '"') {
            byte = Get();
            if (IsSeparator(byte)) {
                return kSeparator;
            }
            switch (byte) {
            case '"':
                break;
            case '\n':
                return kLineEnd;
            case '\r':
                return EndCrLine();
            case EOF:
                return ferror(m_in) ? kFault : kInputEnd;
            default:
                return Bad("text after a closing quote", m_line);
            }
        }
        if (!Keep(field, byte)) {
            return kUnkept;
        }
    }
}
