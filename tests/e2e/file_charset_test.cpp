// --encoding on the screens: the list shows the file's texts converted to
// UTF-8, and typed texts are stored in the file's set.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_waits.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

StartOptions WithEncoding(const std::string& charset) {
    StartOptions options;
    options.args = {"--encoding", charset};
    return options;
}

// A file from a DOS machine: its texts in CP437. Without --encoding their
// bytes are no UTF-8 and show as "?"; controls show as "?" either way.
TEST(FileCharset, TheListShowsACp437FileInUtf8) {
    struct ShownCase {
        const char* what;
        std::string stored;
        std::string shownAsCp437;
        std::string shownAsBytes;
    };
    const std::vector<ShownCase> cases = {
        {"letters", "M\x81ller", "M\xc3\xbcller", "M?ller"},
        {"accents", "Jos\x82 \x90l\x85", "Jos\xc3\xa9 \xc3\x89l\xc3\xa0", "Jos? ?l?"},
        {"box drawing", "\xc9\xcd\xcd", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90", "???"},
        {"8-bit CSI is a cent sign", "5\x9b", "5\xc2\xa2", "5?"},
        {"controls", "a\x1b\x07z", "a??z", "a??z"},
        {"plain ASCII", "Ann", "Ann", "Ann"},
        // The name's 18 columns count the characters shown, not the bytes.
        {"18 letters fit", std::string(18, '\x82'), Repeated("\xc3\xa9", 18), std::string(18, '?')},
        {"19 letters are cut", std::string(19, '\x82'), Repeated("\xc3\xa9", 17) + "\xe2\x80\xa6",
         std::string(17, '?') + "\xe2\x80\xa6"},
    };
    std::vector<StudentRecord> records;
    for (const ShownCase& c : cases) {
        records.push_back({c.stored, 20, "D\x8e"});  // Ä
    }
    for (const bool asCp437 : {true, false}) {
        SCOPED_TRACE(asCp437 ? "--encoding CP437" : "no --encoding");
        ProgramOnTerminal t;
        ASSERT_TRUE(StartAtMenu(t, &records, asCp437 ? WithEncoding("CP437") : StartOptions{}));
        ASSERT_TRUE(ShowList(t, records.size()));
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            const int row = 8 + static_cast<int>(i);
            EXPECT_EQ(ListedName(t, row), asCp437 ? cases[i].shownAsCp437 : cases[i].shownAsBytes)
                << t.screen();
            EXPECT_EQ(t.cells(42, row, 2), asCp437 ? "D\xc3\x84" : "D?") << t.screen();
        }
        // Without its set, the list says what the file needs.
        EXPECT_EQ(ShowsAt(t, 10, 9 + static_cast<int>(records.size()),
                          "The student file is not UTF-8: name its character set with --encoding."),
                  !asCp437)
            << t.screen();
        EXPECT_EQ(t.output().find('\x9b'), std::string::npos);
        EXPECT_EQ(t.readStudentFile(), studentFileBytes(records));
    }
}

// Typed UTF-8 is stored in the file's set, character for character; a text
// the field would not take whole (longer than 63 bytes in the set, or with
// a character the set lacks) is refused, and the file keeps its bytes.
TEST(FileCharset, TypedTextsAreStoredInTheFilesSetOrRefused) {
    struct TypedCase {
        std::string charset;
        std::string typed;
        std::string stored;  // empty: refused with `reason`
        std::string reason;
    };
    const std::string e = "\xc3\xa9";         // é: two bytes in UTF-8, 0x82 in CP437, 0xE9 in Latin-1
    const std::string euro = "\xe2\x82\xac";  // €: in neither CP437 nor Latin-1
    std::string typed63;
    for (int i = 0; i < 63; ++i) {
        typed63 += e;
    }
    const std::vector<TypedCase> cases = {
        {"CP437", "Jos" + e, "Jos\x82", ""},
        {"CP437", typed63, std::string(63, '\x82'), ""},
        {"ISO-8859-1", "Jos" + e, "Jos\xe9", ""},
        {"CP850", "\xc3\xb8", "\x9b", ""},  // ø
        {"CP437", euro + "uro", "", "the name holds a character that CP437 lacks"},
        {"ISO-8859-1", euro + "uro", "", "the name holds a character that ISO-8859-1 lacks"},
        {"CP437", typed63 + e, "", "the name is longer than 63 bytes in CP437"},
        {"CP437", "\xc5\x81ukasz", "", "the name holds a character that CP437 lacks"},  // Łukasz
    };
    const std::vector<StudentRecord> before = {{"Ann", 20, "CS"}};
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.charset + " " + c.typed);
        ProgramOnTerminal t;
        ASSERT_TRUE(StartAtMenu(t, &before, WithEncoding(c.charset)));
        ASSERT_TRUE(AddFromMenu(t, c.typed, "20", c.typed));
        if (c.stored.empty()) {
            const std::string message = "Record not saved (" + c.reason + ").";
            EXPECT_NE(t.row(10).find(message), std::string::npos) << t.screen();
            EXPECT_EQ(RecordsInFile(t), before);
        } else {
            EXPECT_EQ(t.rowTrimmed(10), "") << t.screen();
            EXPECT_EQ(RecordsInFile(t), (std::vector<StudentRecord>{before[0], {c.stored, 20, c.stored}}));
        }
        // The menu still answers.
        ASSERT_TRUE(t.pressKey("n"));
        ASSERT_TRUE(AtMenu(t));
    }
}

// What was typed comes back on the list as it was typed.
TEST(FileCharset, ATypedRecordIsListedAsTyped) {
    ProgramOnTerminal t;
    ASSERT_TRUE(StartAtMenu(t, nullptr, WithEncoding("CP437")));
    ASSERT_TRUE(AddFromMenu(t, "M\xc3\xbcller", "20", "\xc3\x84rzte"));
    ASSERT_TRUE(t.pressKey("n"));
    ASSERT_TRUE(AtMenu(t));
    ASSERT_TRUE(ShowList(t, 1));
    EXPECT_EQ(ListedName(t, 8), "M\xc3\xbcller") << t.screen();
    EXPECT_EQ(t.cells(42, 8, 5), "\xc3\x84rzte") << t.screen();
    EXPECT_EQ(RecordsInFile(t), (std::vector<StudentRecord>{{"M\x81ller", 20, "\x8erzte"}}));
}

}  // namespace
}  // namespace e2e
