#include "transfer/csv_reader.h"

namespace {

void Keep(CCsvField* field, int byte) {
    if (field->length < CCsvField::kCapacity) {
        field->bytes[field->length] = static_cast<char>(byte);
    }
    ++field->length;
    field->hasNul = field->hasNul || byte == '\0';
}

}  // namespace

// Counts lines as it goes: a line is what an LF ends.
int CCsvReader::Get() {
    int byte = m_pushedBack > 0 ? m_back[--m_pushedBack] : getc(m_in);
    if (byte == '\n') {
        ++m_line;
    }
    return byte;
}

// Puts back a byte that Get() read, and its line with it. The end of the
// input needs no putting back: it stays.
void CCsvReader::Unget(int byte) {
    if (byte == EOF) {
        return;
    }
    if (byte == '\n') {
        --m_line;
    }
    m_back[m_pushedBack++] = byte;
}

void CCsvReader::SkipByteOrderMark() {
    const int kMark[] = {0xEF, 0xBB, 0xBF};
    int read[3];
    size_t matched = 0;
    while (matched < 3) {
        read[matched] = Get();
        if (read[matched] != kMark[matched]) {
            Unget(read[matched]);
            break;
        }
        ++matched;
    }
    if (matched == 3) {
        return;
    }
    while (matched > 0) {
        Unget(read[--matched]);
    }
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
    if (!m_started) {
        m_started = true;
        SkipByteOrderMark();
    }
    *count = 0;
    m_filled = 0;
    m_recordLine = m_line;
    int first = Get();
    if (first == EOF) {
        return ferror(m_in) ? kReadError : kEnd;
    }
    Unget(first);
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
        case '\r': {
            int next = Get();
            if (next == '\n') {
                return kLineEnd;
            }
            if (next == EOF && ferror(m_in)) {
                return kFault;
            }
            Unget(next);
            break;
        }
        default:
            break;
        }
        Keep(field, byte);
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
        if (byte != '"') {
            Keep(field, byte);
            continue;
        }
        byte = Get();
        if (IsSeparator(byte)) {
            return kSeparator;
        }
        switch (byte) {
        case '"':
            Keep(field, byte);
            continue;
        case '\n':
            return kLineEnd;
        case EOF:
            return ferror(m_in) ? kFault : kInputEnd;
        case '\r':
            if (Get() == '\n') {
                return kLineEnd;
            }
            break;
        default:
            break;
        }
        return ferror(m_in) ? kFault : Bad("text after a closing quote", m_line);
    }
}
