// The file's character set: texts converted to UTF-8 for the screen and
// back for the file, cut only at whole characters, never past a buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "text/charset.h"

namespace {

const std::string kE = "\xC3\xA9";                      // é
const std::string kEuro = "\xE2\x82\xAC";               // €
const std::string kBoxTop = "\xE2\x95\x94";             // ╔, CP437 0xC9
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本

// Both conversions into a buffer of `outSize` bytes, with a guard behind
// it that no conversion may touch.
struct Converted {
    std::string text;
    CConversion conversion;
};

enum class Way {
    kToUtf8,
    kFromUtf8
};

constexpr char kGuard = '#';

// The buffer is one byte longer than the conversion is told, and starts out filled with guards.
// The text is taken by the reported length rather than up to a NUL, so a wrong length shows up in
// the caller's comparison.
Converted Convert(const CCharset& charset, Way way, const std::string& text, size_t outSize = 256) {
    std::vector<char> out(outSize + 1, kGuard);
    Converted result;
    result.conversion = way == Way::kToUtf8 ? charset.ToUtf8(text.data(), text.size(), out.data(), outSize)
                                            : charset.FromUtf8(text.data(), text.size(), out.data(), outSize);
    EXPECT_EQ(out[outSize], kGuard);
    // The length leaves out the ending NUL. A length equal to `outSize` would find the guard here
    // and fail, so a text may take at most `outSize` - 1 bytes.
    EXPECT_EQ(out[result.conversion.length], '\0');
    result.text.assign(out.data(), result.conversion.length);
    return result;
}

Converted ToUtf8(const CCharset& charset, const std::string& text, size_t outSize = 256) {
    return Convert(charset, Way::kToUtf8, text, outSize);
}

Converted FromUtf8(const CCharset& charset, const std::string& text, size_t outSize = 256) {
    return Convert(charset, Way::kFromUtf8, text, outSize);
}

// Opens `set`, or none when it is null.
void Use(CCharset& charset, const char* set) {
    // With no set opened, the conversions take the file's texts to be UTF-8 already. ASSERT_TRUE
    // leaves this helper alone, not the test that called it.
    if (set) {
        ASSERT_TRUE(charset.Open(set));
    }
}

TEST(Charset, OpensTheSetsTheConverterKnowsAndNothingElse) {
    struct Case {
        const char* name;
        bool opens;
    };
    const Case cases[] = {
        {"CP437", true},
        {"cp437", true},
        {"IBM437", true},
        {"CP850", true},
        {"ISO-8859-1", true},
        {"EUC-JP", true},
        {"UTF-8", true},
        {"ISO-2022-JP", true},
        {"ISO_8859-1:1987", true},
        {"ISO_646.IRV:1991", true},
        {"NO-SUCH-SET", false},
        {"", false},
        {"CP437//TRANSLIT", false},
        {"UTF-16", false},
        {"UTF-32LE", false},
        {"UCS-2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCharset charset;
        EXPECT_EQ(charset.Open(c.name), c.opens);
        EXPECT_EQ(charset.IsSet(), c.opens);
        EXPECT_STREQ(charset.Name(), c.opens ? c.name : "");
    }
}

// glibc drops the characters of a name other than letters, digits and a
// few marks, and takes what is left: "?" would be the locale's set, and "CP
// 437" CP437. Such a name is no set on any system.
TEST(Charset, ANameOfOtherCharactersIsNoSet) {
    for (const char* name : {"?", " ", ",", "*", "CP 437", " CP437", "CP437 ", "CP437?", "CP437,", "CP\t437",
                             "CP437\n", "C\xC3\xA9P437", "CP437/", "ISO-8859-1;"}) {
        SCOPED_TRACE(name);
        CCharset charset;
        int failure = 0;
        EXPECT_FALSE(charset.Open(name, &failure));
        EXPECT_EQ(failure, EINVAL);
        EXPECT_FALSE(charset.IsSet());
    }
}

TEST(Charset, AFailedOpenKeepsTheSetOpenedBefore) {
    CCharset charset;
    ASSERT_TRUE(charset.Open("CP437"));
    EXPECT_FALSE(charset.Open("NO-SUCH-SET"));
    EXPECT_STREQ(charset.Name(), "CP437");
    // Byte 0x82 is é in CP437 but a control character in ISO-8859-1, so this shows that the
    // converter itself still works, not just its name. Below, 0xE9 is é in ISO-8859-1 and Θ in
    // CP437, which shows that a successful second open replaces the first.
    EXPECT_EQ(ToUtf8(charset, "\x82").text, kE);
    ASSERT_TRUE(charset.Open("ISO-8859-1"));
    EXPECT_EQ(ToUtf8(charset, "\xE9").text, kE);
}

struct ConversionCase {
    const char* what;
    const char* set;  // nullptr: none opened
    std::string fileText;
    std::string utf8;
};

// Each case holds both ways: the file's bytes read as the UTF-8 text, and
// the UTF-8 text stored as the file's bytes.
TEST(Charset, ConvertsBothWays) {
    const std::vector<ConversionCase> cases = {
        {"ASCII is ASCII in CP437", "CP437", "Smith, J.", "Smith, J."},
        {"CP437 accents", "CP437", "\x82\x81\xE1", kE + "\xC3\xBC\xC3\x9F"},
        {"CP437 box drawing is 3 bytes in UTF-8", "CP437", "\xC9\xCD", kBoxTop + "\xE2\x95\x90"},
        {"CP850 has other letters in CP437's box places", "CP850", "\x82\xD5", kE + "\xC4\xB1"},
        {"ISO-8859-1 is Unicode's first 256", "ISO-8859-1", "\xE9\xA4", kE + "\xC2\xA4"},
        {"EUC-JP has two bytes a character", "EUC-JP", "\xC6\xFC\xCB\xDC", kNihon},
        {"no set: UTF-8 as it is", nullptr, "caf" + kE, "caf" + kE},
        {"an empty text", "CP437", "", ""},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.what);
        CCharset charset;
        Use(charset, c.set);
        Converted shown = ToUtf8(charset, c.fileText);
        EXPECT_EQ(shown.text, c.utf8);
        EXPECT_FALSE(shown.conversion.cut);
        EXPECT_FALSE(shown.conversion.lacking);
        Converted stored = FromUtf8(charset, c.utf8);
        EXPECT_EQ(stored.text, c.fileText);
        EXPECT_FALSE(stored.conversion.cut);
        EXPECT_FALSE(stored.conversion.lacking);
        EXPECT_FALSE(stored.conversion.invalid);
    }
}

// Every byte of a DOS or Latin-1 file comes back as it was.
TEST(Charset, EveryByteOfAnEightBitSetComesBackAsItWas) {
    std::string all;
    // Starts at 1 because a NUL would end the text.
    for (int byte = 1; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    for (const char* set : {"CP437", "CP850", "ISO-8859-1"}) {
        SCOPED_TRACE(set);
        CCharset charset;
        ASSERT_TRUE(charset.Open(set));
        // At up to 3 bytes a character, the 255 bytes need at most 765 and a NUL, so nothing is
        // cut; the default 256 would be too small.
        Converted shown = ToUtf8(charset, all, 1024);
        EXPECT_FALSE(shown.conversion.invalid);
        Converted stored = FromUtf8(charset, shown.text, 1024);
        // Equality here also means that no two bytes of the set were shown as the same character,
        // since one of them could not come back.
        EXPECT_EQ(stored.text, all);
        EXPECT_FALSE(stored.conversion.lacking);
    }
}

TEST(Charset, AFileTextEndsAtItsNulOrItsFieldSize) {
    CCharset charset;
    ASSERT_TRUE(charset.Open("CP437"));
    // The size passed is that of the whole field, so the NUL at index 2 must stop the conversion
    // before the "b". In `full` the size alone ends the text.
    const char field[4] = {'\x82', 'a', '\0', 'b'};
    char out[16];
    CConversion conversion = charset.ToUtf8(field, sizeof field, out, sizeof out);
    EXPECT_EQ(std::string(out, conversion.length), kE + "a");
    const char full[4] = {'a', 'b', 'c', '\x82'};  // no NUL at all
    conversion = charset.ToUtf8(full, sizeof full, out, sizeof out);
    EXPECT_EQ(std::string(out, conversion.length), "abc" + kE);
}

// `lacking` stands for a proper character that the set has no place for, `invalid` for bytes that
// are not UTF-8 at all. One text can raise both.
struct MarkCase {
    const char* what;
    const char* set;
    std::string utf8;
    std::string stored;
    bool lacking;
    bool invalid;
};

TEST(Charset, ACharacterTheSetLacksIsStoredAsAQuestionMark) {
    const std::vector<MarkCase> cases = {
        {"CP437 has no euro", "CP437", "5" + kEuro, "5?", true, false},
        {"ISO-8859-1 has no euro", "ISO-8859-1", kEuro + kE, "?\xE9", true, false},
        {"CP850 has no Japanese", "CP850", kNihon, "??", true, false},
        {"a byte that is no UTF-8", "CP437",
         "a\xFF"
         "b",
         "a?b", false, true},
        {"a character cut short at the end", "CP437", "a\xE2\x82", "a??", false, true},
        {"a surrogate is no character", "CP437", "\xED\xA0\x80", "???", false, true},
        {"both at once", "CP437", kEuro + "\xFF", "??", true, true},
        // A tag character, which a converter may drop without a word.
        {"CP437 has no tag", "CP437",
         "a\xF3\xA0\x81\x81"
         "b",
         "a?b", true, false},
        {"ISO-8859-1 has no tag, not even U+E0000", "ISO-8859-1", "\xF3\xA0\x80\x80", "?", true, false},
        {"UTF-8 keeps a tag", "UTF-8", "\xF3\xA0\x81\xBF", "\xF3\xA0\x81\xBF", false, false},
        {"no set keeps bytes that are no UTF-8", nullptr, "a\xFF", "a\xFF", false, true},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        CCharset charset;
        Use(charset, c.set);
        Converted stored = FromUtf8(charset, c.utf8);
        EXPECT_EQ(stored.text, c.stored);
        EXPECT_EQ(stored.conversion.lacking, c.lacking);
        EXPECT_EQ(stored.conversion.invalid, c.invalid);
        EXPECT_FALSE(stored.conversion.cut);
    }
}

TEST(Charset, BytesThatAreNoCharacterOfTheFileSetAreShownAsQuestionMarks) {
    CCharset charset;
    ASSERT_TRUE(charset.Open("EUC-JP"));
    // 0xC6 opens a two-byte character, but "b" cannot be its second byte. Just the lead byte is
    // marked and the "b" is kept. The last 0xC6 meets the end of the text, which counts as
    // invalid, not as cut.
    Converted shown = ToUtf8(charset,
                             "a\xC6"
                             "b\xC6");  // a lead byte without its second
    EXPECT_EQ(shown.text, "a?b?");
    EXPECT_TRUE(shown.conversion.invalid);
    EXPECT_FALSE(shown.conversion.cut);
}

// `outSize` includes the NUL, so `written` can be at most `outSize` - 1 bytes long.
struct CutCase {
    const char* what;
    const char* set;
    Way way;
    std::string text;
    size_t outSize;
    std::string written;
};

// A 64-byte field holds 63 bytes in the file's set; the cut never splits a
// character of the set written, nor leaves a shifting set in its other
// state.
TEST(Charset, ATextTooLongIsCutAtAWholeCharacterOfTheSetWritten) {
    // In a buffer of 64, 62 letters leave room for one more byte: é fits in CP437, but a two-byte
    // EUC-JP character does not. A buffer of 65 takes the first such character and drops the
    // second.
    const std::string a62(62, 'a');
    const Way in = Way::kFromUtf8;
    const Way out = Way::kToUtf8;
    const std::vector<CutCase> cases = {
        {"CP437: one byte a character", "CP437", in, a62 + kE + kE, 64, a62 + "\x82"},
        {"EUC-JP: a character across the cut goes", "EUC-JP", in, a62 + kNihon, 64, a62},
        {"EUC-JP: a character that ends at the cut stays", "EUC-JP", in, a62 + kNihon, 65, a62 + "\xC6\xFC"},
        {"a question mark takes its place in the count", "CP437", in, a62 + kEuro + "z", 64, a62 + "?"},
        // ESC $ B, two characters, ESC ( B: 10 bytes, but 9 fit, so one
        // character and both escapes.
        {"ISO-2022-JP: the return to ASCII must fit too", "ISO-2022-JP", in, kNihon, 10,
         "\x1B$B\x46\x7C\x1B(B"},
        {"no set: cut back to a whole UTF-8 character", nullptr, in, a62 + kE, 64, a62},
        {"CP437 box drawing is 3 bytes each in UTF-8", "CP437", out, "\xC9\xC9\xC9", 9, kBoxTop + kBoxTop},
        {"no set, shown: cut back to a whole UTF-8 character", nullptr, out, "ab" + kE, 4, "ab"},
        {"no set, shown: bytes that are no UTF-8 are cut where they stand", nullptr, out, "ab\x82\x82", 4,
         "ab\x82"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        CCharset charset;
        Use(charset, c.set);
        // Towards UTF-8 the count is of bytes written, not read: a buffer of 9 has 8 to use, so
        // two box characters take 6 and the third would need 9.
        Converted written = Convert(charset, c.way, c.text, c.outSize);
        EXPECT_EQ(written.text, c.written);
        EXPECT_TRUE(written.conversion.cut);
    }
}

// A field of 63 bytes, each 3 bytes in UTF-8, fits the buffer the header
// promises for any field.
TEST(Charset, TheFieldBufferTheHeaderNamesHoldsAnyFieldConverted) {
    CCharset charset;
    ASSERT_TRUE(charset.Open("CP437"));
    const std::string field(63, '\xC9');
    // The field becomes 63 * 3 = 189 bytes, and the 1 added is for the NUL.
    Converted shown = ToUtf8(charset, field, CCharset::kUtf8PerByte * 63 + 1);
    EXPECT_FALSE(shown.conversion.cut);
    EXPECT_EQ(shown.text.size(), 63 * kBoxTop.size());
}

}  // namespace
