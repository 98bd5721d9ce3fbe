/*
 * Streams records as a JSON array, one object at a time, with m_records telling whether the array
 * has been opened. WriteRecord puts the separator before its object, so no comma trails the last
 * one, and Finish must follow the last record to close the array.
 */
#include "transfer/json_writer.h"

#include <cstdio>

void WriteJsonString(COutput& out, const char* text, size_t length) {
    out.Write('"');
    for (size_t i = 0; i < length; ++i) {
        const char byte = text[i];
        switch (byte) {
        case '"':
            out.Write("\\\"");
            break;
        case '\\':
            out.Write("\\\\");
            break;
        case '\n':
            out.Write("\\n");
            break;
        case '\r':
            out.Write("\\r");
            break;
        case '\t':
            out.Write("\\t");
            break;
        default:
            if (static_cast<unsigned char>(byte) < 0x20) {
                char escape[8];
                (void)snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));  // 7 bytes
                out.Write(escape);
            } else {
                out.Write(byte);
            }
            break;
        }
    }
    out.Write('"');
}

void CJsonArrayWriter::WriteRecord(const char* name, size_t nameLength, int32_t age, const char* dept,
                                   size_t deptLength) {
    m_out.Write(m_records == 0 ? "[\n" : ",\n");
    m_out.Write("{\"name\": ");
    WriteJsonString(m_out, name, nameLength);
    m_out.Write(", \"age\": ");
    m_out.WriteNumber(age);
    m_out.Write(", \"department\": ");
    WriteJsonString(m_out, dept, deptLength);
    m_out.Write('}');
    ++m_records;
}

void CJsonArrayWriter::Finish() {
    // With no records the opening bracket was never written, so both go out here.
    m_out.Write(m_records == 0 ? "[]\n" : "\n]\n");
}
