// Helpers shared by the export and import tests: a stream to write into and
// read back, and the student files of the store's tests.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "store_test_support.h"
#include "test_platform.h"

// A temporary stream that a writer fills; Text() is all it holds so far.
// Given bytes, it holds them, to be read from the start.
class CCapture {
public:
    CCapture() : m_file(test_platform::OpenTempFile()) {}
    explicit CCapture(std::string_view bytes) : CCapture() {
        fwrite(bytes.data(), 1, bytes.size(), m_file);
        rewind(m_file);
    }
    ~CCapture() {
        if (m_file)
            fclose(m_file);
    }
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;

    FILE* file() const {
        return m_file;
    }
    std::string Text() const {
        fflush(m_file);
        std::string text;
        rewind(m_file);
        for (int c; (c = getc(m_file)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }

private:
    FILE* m_file;
};

// A field's bytes and the CSV that stands for them: the writer writes the
// one, the reader reads back the other.
struct CsvFieldCase {
    const char* what;
    std::string text;
    std::string csv;
};

inline std::vector<CsvFieldCase> TrickyCsvFields() {
    return {
        {"plain", "Ann Lee", "Ann Lee"},
        {"empty", "", ""},
        {"a comma", "Lee, Ann", "\"Lee, Ann\""},
        {"a quote, doubled", "Ann \"Al\" Lee", "\"Ann \"\"Al\"\" Lee\""},
        {"only a quote", "\"", "\"\"\"\""},
        {"CR LF", "a\r\nb", "\"a\r\nb\""},
        {"a lone LF", "a\nb", "\"a\nb\""},
        {"a lone CR", "a\rb", "\"a\rb\""},
        {"a space at the start", " Ann", "\" Ann\""},
        {"a space at the end", "Ann ", "\"Ann \""},
        {"only a space", " ", "\" \""},
        {"bytes of 0x80 and above as they are", "\x82\xFF\xC3\xA9", "\x82\xFF\xC3\xA9"},
        {"a tab is no reason", "a\tb", "a\tb"},
    };
}
