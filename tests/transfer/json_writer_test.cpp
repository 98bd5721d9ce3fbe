// JSON writing: strings escaped so any JSON reader takes them back, and the
// records as one array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/json_writer.h"
#include "transfer_test_support.h"

namespace {

// Runs the JSON writer into a temporary stream and compares the bytes that arrive with the exact
// text expected, first for single strings, then for whole arrays. Each case has its own stream and
// output, so nothing carries over. The stream is read only after the output's Finish, because the
// output gathers bytes before sending them.
struct StringCase {
    const char* what;
    std::string text;
    std::string json;
};

TEST(JsonWriter, EscapesQuotesBackslashesAndControlCharacters) {
    const std::vector<StringCase> cases = {
        {"plain", "Ann Lee", "\"Ann Lee\""},
        {"empty", "", "\"\""},
        {"a quote", "a\"b", "\"a\\\"b\""},
        {"a backslash", "c:\\dos", "\"c:\\\\dos\""},
        {"line ends and a tab", "a\r\n\tb", "\"a\\r\\n\\tb\""},
        {"other control characters", std::string("\x01\x1F\x1B", 3), "\"\\u0001\\u001f\\u001b\""},
        {"UTF-8 as it is", "caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
        {"a comma and a slash need nothing", "a,b/c", "\"a,b/c\""},
        {"DEL is no control character in JSON", "\x7F", "\"\x7F\""},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.what);
        CCapture capture;
        COutput out(capture.file());
        WriteJsonString(out, c.text.data(), c.text.size());
        EXPECT_EQ(out.Finish(), 0);
        EXPECT_EQ(capture.Text(), c.json);
    }
}

TEST(JsonWriter, WritesOneArrayOfObjects) {
    struct Case {
        int records;
        std::string json;
    };
    // Commas stand only between records, so two records give one comma and none follows the last.
    const std::vector<Case> cases = {
        {0, "[]\n"},
        {1, "[\n{\"name\": \"Ann\", \"age\": 20, \"department\": \"Law\"}\n]\n"},
        {2,
         "[\n{\"name\": \"Ann\", \"age\": 20, \"department\": \"Law\"},\n"
         "{\"name\": \"Ann\", \"age\": 20, \"department\": \"Law\"}\n]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        CCapture capture;
        COutput out(capture.file());
        CJsonArrayWriter json(out);
        for (int i = 0; i < c.records; ++i)
            json.WriteRecord("Ann", 3, 20, "Law", 3);
        // Must precede out.Finish(), since the closing bracket still goes through out.
        json.Finish();
        EXPECT_EQ(out.Finish(), 0);
        EXPECT_EQ(capture.Text(), c.json);
    }
}

}  // namespace
