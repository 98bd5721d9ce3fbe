// Import: CSV checked whole, then saved at once; any fault names the input's
// line and leaves the student file byte for byte as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "faulty_store.h"
#include "transfer/transfer.h"
#include "transfer_test_support.h"

namespace {

const std::string kHeader = "name,age,department\n";
// Most tests start from these two records. Their number matters to the limit of 100: an import
// that adds has room for 98 more, one that replaces has room for 100.
const std::string kTwoRecords = Record("Ann", 20, "Law") + Record("Bob", 21, "Art");

struct Imported {
    int status;
    std::string err;
    std::string file;  // the student file's bytes afterwards
};

// Imports `input` into a student file that holds `file` (none when empty).
Imported Import(const std::string& file, const std::string& input, bool replace, const char* set = nullptr) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    const std::string inputPath = dir / "in.csv";
    // An empty `file` leaves the path without a student file, so the import has to make it.
    if (!file.empty())
        WriteFile(path, file);
    WriteFile(inputPath, input);
    CCharset charset;
    if (set) {
        EXPECT_TRUE(charset.Open(set));
    }
    CStudents store(path.c_str());
    CCapture err;
    Imported result;
    result.status = ImportRecords(store, inputPath.c_str(), replace, charset, err.file());
    result.err = err.Text();
    // The temporary folder differs from run to run. Putting IN for the input's path lets the
    // tables state whole messages, such as "studentdb: IN:2: the age is empty". A message that
    // begins with anything else, such as the student file's path or the summary, is left as it is.
    const std::string prefix = "studentdb: " + inputPath;
    if (result.err.compare(0, prefix.size(), prefix) == 0)
        result.err = "studentdb: IN" + result.err.substr(prefix.size());
    // The bytes are read back here because the folder lasts only as long as this call.
    result.file = ReadFile(path);
    return result;
}

// `file` is the whole student file expected afterwards: an import that adds has to list the two
// starting records again, one that replaces must not.
struct SuccessCase {
    const char* what;
    std::string input;
    bool replace;
    const char* set;
    std::string file;  // after the import, onto kTwoRecords
};

TEST(Import, AddsOrReplacesTheRecordsAsTheyStandInTheInput) {
    const std::string e63(63 * 2, 'x');
    // The same 63 letters in both sets: 63 bytes in CP437, 126 in UTF-8. The limit of 63 bytes
    // holds for what is stored, so this name fits once converted, although it is twice too long as
    // it stands in the input.
    std::string cp437e;
    std::string utf8e;
    for (int i = 0; i < 63; ++i) {
        cp437e += "\x82";
        utf8e += "\xC3\xA9";
    }
    // The header picks the separator for the whole input; after a semicolon header, a comma is
    // part of a text. A row whose fields are all empty is skipped, whatever their number, and so
    // is one written as a quoted empty text and two commas. Empty fields after the third are
    // ignored. Blanks are dropped around the header's names but kept in a record's texts, and an
    // age may carry a plus sign, so +23 is stored as 23.
    const std::vector<SuccessCase> cases = {
        {"added after the records there", kHeader + "Cy,22,Law\n", false, nullptr,
         kTwoRecords + Record("Cy", 22, "Law")},
        {"in the place of all", kHeader + "Cy,22,Law\nDi,23,Art\n", true, nullptr,
         Record("Cy", 22, "Law") + Record("Di", 23, "Art")},
        {"the header alone replaces all with nothing", kHeader, true, nullptr, ""},
        {"the header alone adds nothing", kHeader, false, nullptr, kTwoRecords},
        {"CRLF, a byte order mark, no last line end",
         "\xEF\xBB\xBFname,age,department\r\nCy,22,Law\r\nDi,+23,Art", true, nullptr,
         Record("Cy", 22, "Law") + Record("Di", 23, "Art")},
        {"CR alone, as classic Mac OS spreadsheets end lines",
         "name,age,department\rCy,22,Law\r\rDi,23,Art\r", true, nullptr,
         Record("Cy", 22, "Law") + Record("Di", 23, "Art")},
        {"quoted fields and empty texts",
         kHeader + "\"Lee, \"\"Bo\"\"\r\n\",-2147483648,\n,2147483647,\" \"\n", true, nullptr,
         Record("Lee, \"Bo\"\r\n", -2147483647 - 1, "") + Record("", 2147483647, " ")},
        {"63 bytes are a whole text", kHeader + std::string(63, 'n') + ",1,d\n", true, nullptr,
         Record(std::string(63, 'n'), 1, "d")},
        {"CP437: converted, 63 characters of 2 UTF-8 bytes fit", kHeader + utf8e + ",1,\xE2\x95\x94\n", true,
         "CP437", Record(cp437e, 1, "\xC9")},
        {"a spreadsheet's empty rows and blank lines are skipped, before the header too",
         ",,\n\r\nname,age,department\n,,\nCy,22,Law\n\n,,,\r\n\"\",,\n,\nDi,23,Art\n,,,,,,\n\n", true,
         nullptr, Record("Cy", 22, "Law") + Record("Di", 23, "Art")},
        {"the header in any letter case, blanks around its names", "NAME, Age ,\tDepartment\t\nCy,22,Law\n",
         false, nullptr, kTwoRecords + Record("Cy", 22, "Law")},
        {"empty fields after the third, on the header and every row",
         "name,age,department,\nCy,22,Law,\nDi,23,Art,,\"\"\n", true, nullptr,
         Record("Cy", 22, "Law") + Record("Di", 23, "Art")},
        {"a blank line at the end, as an editor leaves it", kHeader + "Cy,22,Law\n\n", false, nullptr,
         kTwoRecords + Record("Cy", 22, "Law")},
        {"blank lines in the middle, CRLF and at the input's end",
         kHeader + "Cy,22,Law\r\n\r\n\r\nDi,23,Art\n\n\n", true, nullptr,
         Record("Cy", 22, "Law") + Record("Di", 23, "Art")},
        {"blanks in a record's texts are kept", kHeader + " Cy ,22,\tLaw\n", true, nullptr,
         Record(" Cy ", 22, "\tLaw")},
        {"semicolons, as the header has them, a comma in a text",
         "\xEF\xBB\xBFname;age;department\r\nCy;22;\"Law; Art\"\r\nDi;23;Art, modern\r\n", true, nullptr,
         Record("Cy", 22, "Law; Art") + Record("Di", 23, "Art, modern")},
        {"tabs, as the header has them", "NAME\tAge\tdepartment\nCy\t22\tLaw, Art;x\n", true, nullptr,
         Record("Cy", 22, "Law, Art;x")},
    };
    for (const SuccessCase& c : cases) {
        SCOPED_TRACE(c.what);
        Imported result = Import(kTwoRecords, c.input, c.replace, c.set);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.file, c.file);
        // The number added is worked out from the file sizes. Adding Cy to the two records leaves
        // three, less the two there before, so the summary says "imported 1 record; the student
        // file holds 3". With a replace nothing is subtracted, and the header alone gives "0
        // records".
        const size_t added = (c.file.size() - (c.replace ? 0 : kTwoRecords.size())) / sizeof(CStudent);
        const size_t total = c.file.size() / sizeof(CStudent);
        EXPECT_EQ(result.err, "studentdb: imported " + std::to_string(added) + " record" +
                                  (added == 1 ? "" : "s") + "; the student file holds " +
                                  std::to_string(total) + "\n");
    }
}

// A file from a DOS machine, opened without its set: UTF-8 text added to it
// would leave it in two sets, so that is refused; ASCII, a replace of every
// record, and an import in the file's set go ahead.
TEST(Import, IntoAFileNotUtf8TakesNoUtf8TextBesideItsOwn) {
    const std::string dos = Record("M\x81ller", 20, "Law");  // Müller in CP437
    const std::string zoe = kHeader + "Zo\xC3\xAB,22,Art\n";
    struct NotUtf8Case {
        const char* what;
        std::string input;
        bool replace;
        const char* set;
        std::string file;  // empty: refused, and the file is as it was
    };
    // The same input is refused or taken depending on what it would stand beside. Added without a
    // set, the UTF-8 name would sit next to the CP437 byte 81; with a replace that byte is gone;
    // with CP437 named, the two bytes C3 AB are stored as the single byte 89, in keeping with the
    // rest of the file.
    const std::vector<NotUtf8Case> cases = {
        {"UTF-8 text added", zoe, false, nullptr, ""},
        {"ASCII text added", kHeader + "Cy,22,Law\n", false, nullptr, dos + Record("Cy", 22, "Law")},
        {"every record replaced", zoe, true, nullptr, Record("Zo\xC3\xAB", 22, "Art")},
        {"added in the file's set", zoe, false, "CP437", dos + Record("Zo\x89", 22, "Art")},
    };
    for (const NotUtf8Case& c : cases) {
        SCOPED_TRACE(c.what);
        Imported result = Import(dos, c.input, c.replace, c.set);
        if (c.file.empty()) {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.file, dos);
            const std::string reason =
                ": the student file is not UTF-8; name its character set with --encoding\n";
            // The message is checked at both ends and not in the middle: the 11 characters of
            // "studentdb: " at the front, the reason at the back.
            EXPECT_EQ(result.err.compare(0, 11, "studentdb: "), 0) << result.err;
            // This has to stop the test, because the subtraction in the next line is unsigned. A
            // shorter message would wrap round to a huge position, and substr would throw.
            ASSERT_GE(result.err.size(), reason.size());
            EXPECT_EQ(result.err.substr(result.err.size() - reason.size()), reason);
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.file, c.file);
        }
    }
}

TEST(Import, IntoAMissingFileMakesIt) {
    // The first argument is empty, so no student file exists when the import starts. A plain add
    // is enough to make one; no replace is needed.
    Imported result = Import("", kHeader + "Cy,22,Law\n", false);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.file, Record("Cy", 22, "Law"));
}

// `error` begins with the line number in the input and ends with the line feed, so the whole
// message is compared and a second one behind it would fail the case.
struct FaultCase {
    const char* what;
    std::string input;
    const char* set;
    std::string error;  // after "studentdb: IN:"
};

TEST(Import, AnyFaultNamesItsLineAndLeavesTheFileAsItWas) {
    const std::string longText(64, 'n');
    std::string manyRecords = kHeader;
    for (int i = 0; i < 99; ++i)
        manyRecords += "R,1,D\n";
    // One letter more than the longest name that fits: 64 bytes in CP437, though 128 in UTF-8. It
    // shows that the converted length is the one that is measured.
    std::string longCp437;
    for (int i = 0; i < 64; ++i)
        longCp437 += "\xC3\xA9";
    const std::string header = "1: the first line must be the header line name,age,department\n";
    const std::string badAge = "2: the age is not a whole number from -2147483648 to 2147483647\n";
    const std::vector<FaultCase> cases = {
        {"no input at all", "", nullptr, header},
        {"a byte order mark alone", "\xEF\xBB\xBF", nullptr, header},
        {"a byte order mark, then no header",
         "\xEF\xBB\xBF"
         "Cy,22,Law\n",
         nullptr, header},
        {"a header with no separator", "name age department\nCy age Law\n", nullptr, header},
        {"a header of two separators", "name;age,department\nCy;22,Law\n", nullptr, header},
        {"commas after a semicolon header", "name;age;department\nCy;22;Law\nDi,23,Art\n", nullptr,
         "3: 1 field; a line holds exactly 3: name;age;department\n"},
        {"semicolons after a tab header", "name\tage\tdepartment\nCy;22;Law\n", nullptr,
         "2: 1 field; a line holds exactly 3: name<tab>age<tab>department\n"},
        {"no header line", "Cy,22,Law\n", nullptr, header},
        {"a different header", "name,age,dept\nCy,22,Law\n", nullptr, header},
        {"a header of two fields", "name,age\n", nullptr, header},
        {"two fields", kHeader + "Cy,22\n", nullptr,
         "2: 2 fields; a line holds exactly 3: name,age,department\n"},
        {"a header with a fourth name", "name,age,department,notes\nCy,22,Law\n", nullptr, header},
        {"a header with a blank inside a name", "name,a ge,department\nCy,22,Law\n", nullptr, header},
        {"blank lines alone", "\n\r\n,,\n", nullptr, header},
        {"a row after a blank line that is not the header", "\n,,\nCy,22,Law\n", nullptr,
         "3: the first line must be the header line name,age,department\n"},
        {"four fields", kHeader + "Cy,22,Law,x\n", nullptr,
         "2: 4 fields; a line holds exactly 3: name,age,department\n"},
        {"a fourth field among rows whose fourth is empty", "name,age,department,\nCy,22,Law,\nDi,1,x,note\n",
         nullptr, "3: 4 fields; a line holds exactly 3: name,age,department\n"},
        {"a fifth field after an empty fourth", kHeader + "Cy,22,Law,,x\n", nullptr,
         "2: 5 fields; a line holds exactly 3: name,age,department\n"},
        {"a line of blanks is no blank line", kHeader + "Cy,22,Law\n \nDi,1,x\n", nullptr,
         "3: 1 field; a line holds exactly 3: name,age,department\n"},
        {"a fault after good lines that span two", kHeader + "\"C\ny\",22,Law\nDi,x,Art\n", nullptr,
         "4: the age is not a whole number from -2147483648 to 2147483647\n"},
        {"an unclosed quote, where it opened", kHeader + "Cy,22,Law\n\"Di,23,Art\nEd,1,x\n", nullptr,
         "3: a quote that is never closed\n"},
        {"text after a closing quote", kHeader + "\"Cy\"x,22,Law\n", nullptr,
         "2: text after a closing quote\n"},
        {"an age of letters", kHeader + "Cy,abc,Law\n", nullptr, badAge},
        {"an empty age", kHeader + "Cy,,Law\n", nullptr, "2: the age is empty\n"},
        {"an empty age, the department empty too", kHeader + "Cy,,\n", nullptr, "2: the age is empty\n"},
        {"an age of blanks", kHeader + "Cy, ,Law\n", nullptr, badAge},
        {"a sign alone", kHeader + "Cy,-,Law\n", nullptr, badAge},
        {"a plus sign alone", kHeader + "Cy,+,Law\n", nullptr, badAge},
        {"two signs", kHeader + "Cy,+-5,Law\n", nullptr, badAge},
        {"a sign after the digits", kHeader + "Cy,5-,Law\n", nullptr, badAge},
        {"an age past 64 bits", kHeader + "Cy,99999999999999999999,Law\n", nullptr, badAge},
        {"an age with a space", kHeader + "Cy, 22,Law\n", nullptr, badAge},
        {"an age with a fraction", kHeader + "Cy,2.5,Law\n", nullptr, badAge},
        {"an age past 32 bits", kHeader + "Cy,2147483648,Law\n", nullptr, badAge},
        {"an age below 32 bits", kHeader + "Cy,-2147483649,Law\n", nullptr, badAge},
        {"a name of 64 bytes", kHeader + longText + ",1,x\n", nullptr,
         "2: the name is longer than 63 bytes\n"},
        {"a department of 1000 bytes", kHeader + "x,1," + std::string(1000, 'd') + "\n", nullptr,
         "2: the department is longer than 63 bytes\n"},
        {"a NUL byte", kHeader + "x,1,a" + std::string(1, '\0') + "b\n", nullptr,
         "2: a NUL byte in the department\n"},
        {"64 bytes in CP437", kHeader + longCp437 + ",1,x\n", "CP437",
         "2: the name is longer than 63 bytes in the file's character set\n"},
        {"a character CP437 lacks", kHeader + "x,1,5 \xE2\x82\xAC\n", "CP437",
         "2: the department holds a character that CP437 lacks\n"},
        {"no UTF-8 to convert", kHeader + "Ren\x82,1,x\n", "CP437", "2: the name is not valid UTF-8\n"},
        {"no set: no UTF-8 in the name", kHeader + "Cy,1,x\nRen\x82,1,x\n", nullptr,
         "3: the name is not valid UTF-8\n"},
        {"no set: a cut character in the department", kHeader + "x,1,Caf\xC3\n", nullptr,
         "2: the department is not valid UTF-8\n"},
        {"no set: an overlong slash", kHeader + "\xC0\xAF,1,x\n", nullptr,
         "2: the name is not valid UTF-8\n"},
        {"no set: a surrogate", kHeader + "x,1,\xED\xA0\x80\n", nullptr,
         "2: the department is not valid UTF-8\n"},
        {"no set: Latin-1, as a spreadsheet saves it in its code page", kHeader + "Zo\xE9,1,x\n", nullptr,
         "2: the name is not valid UTF-8\n"},
        {"ISO-8859-1 lacks the euro", kHeader + "x,1,\xE2\x82\xAC\n", "ISO-8859-1",
         "2: the department holds a character that ISO-8859-1 lacks\n"},
        {"a fault on a line that CR ends", "name,age,department\rCy,22,Law\rDi,x,Art\r", nullptr,
         "3: the age is not a whole number from -2147483648 to 2147483647\n"},
        {"a NUL names its field, the rest of the line unread", kHeader + "a" + std::string(1, '\0') + "\n",
         nullptr, "2: a NUL byte in the name\n"},
        {"an age longer than any field", kHeader + "x," + std::string(300, '1') + ",y\n", nullptr, badAge},
        {"a long field past the third, the rest of the line unread",
         kHeader + "x,1,y," + std::string(300, 'n'), nullptr,
         "2: more than 3 fields; a line holds exactly 3: name,age,department\n"},
        {"more than 100 in all, at the first that does not fit", manyRecords, nullptr,
         "100: there would be more than 100 records in all\n"},
        {"more than 100 in all, no line behind the first that does not fit read", manyRecords + "R,x,D\n\"",
         nullptr, "100: there would be more than 100 records in all\n"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A replace is the harder test of the promise, since it may not drop the old records
        // before the whole input has proved good.
        for (bool replace : {false, true}) {
            if (replace && c.error.find("more than 100 records") != std::string::npos)
                continue;  // with --replace, 99 records fit
            Imported result = Import(kTwoRecords, c.input, replace, c.set);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "studentdb: IN:" + c.error);
            EXPECT_EQ(result.file, kTwoRecords);
        }
    }
}

TEST(Import, AStudentFileOrInputThatCannotBeReadChangesNothing) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    // One record more than the store's table takes. The input for the first call is a header alone
    // and has no fault, so the refusal can come from nothing but the student file.
    WriteFile(path, NumberedRecords(101));
    WriteFile(dir / "in.csv", kHeader);
    CCharset charset;
    CCapture err;
    CStudents store(path.c_str());
    EXPECT_EQ(ImportRecords(store, (dir / "in.csv").c_str(), false, charset, err.file()), 1);
    EXPECT_EQ(ReadFile(path), NumberedRecords(101));
    // This call asks for a replace of the same overfull file, and the message is about the missing
    // input instead. The file must keep all 101 records even so, since nothing was read that could
    // take their place.
    EXPECT_EQ(ImportRecords(store, (dir / "missing.csv").c_str(), true, charset, err.file()), 1);
    EXPECT_EQ(ReadFile(path), NumberedRecords(101));
    // Both calls write to one capture, so the two messages are expected in the order of the calls,
    // with nothing between them.
    EXPECT_EQ(err.Text(), "studentdb: " + path + ": holds 101 records, more than 100\n" +
                              "studentdb: " + dir.path() + "/missing.csv: No such file or directory\n");
}

// The store leaves its file's name empty when the path did not fit; the
// input is not even opened.
TEST(Import, AStoreWhosePathDidNotFitIsRefusedBeforeTheInputIsRead) {
    CTempDir dir;
    CStudents store((dir / "students.bin").c_str());
    // A path as long as the whole name array leaves no room for the closing NUL, so it is the
    // shortest that does not fit. The test stops if the store accepts it, because the checks below
    // need a store without a usable name.
    ASSERT_FALSE(store.UseFileAsGiven(std::string(sizeof store.m_fileName, 'x').c_str()));
    CCharset charset;
    for (bool replace : {false, true}) {
        CCapture err;
        // The input named here does not exist. Had the import tried to open it first, the message
        // would be about missing.csv and not about the student file's path.
        EXPECT_EQ(ImportRecords(store, (dir / "missing.csv").c_str(), replace, charset, err.file()), 1);
        EXPECT_EQ(err.Text(),
                  std::string("studentdb: the student file's path: ") + strerror(ENAMETOOLONG) + "\n");
    }
}

// Export's output, imported in the place of all, gives back the same file,
// in each of export's CSV styles: import takes the separator and the byte
// order mark as export writes them.
TEST(Import, ExportThenImportWithReplaceGivesBackTheSameFile) {
    // These are the bytes 1 to 255. NUL is left out because it ends a text in a record and import
    // refuses it.
    std::string all;
    for (int byte = 1; byte < 256; ++byte)
        all += static_cast<char>(byte);
    struct Case {
        const char* what;
        const char* set;
        std::string file;
    };
    // The 255 bytes are cut into pieces of 63, the longest text import takes: four pieces fill
    // both texts of two records, and the last three bytes, from position 252, make the name of a
    // third. Quotes, separators, CR and LF are therefore all among the texts, as are the lowest
    // and the highest age between the two cases.
    const std::vector<Case> cases = {
        {"tricky texts, no set", nullptr,
         Record("Lee, \"Bo\"", -1, " a\r\nb ") + Record("", 2147483647, "") +
             Record(std::string(63, 'x'), -2147483647 - 1, "Caf\xC3\xA9 \xF0\x9F\x8E\x93")},
        {"every byte of CP437", "CP437",
         Record(all.substr(0, 63), 1, all.substr(63, 63)) +
             Record(all.substr(126, 63), 2, all.substr(189, 63)) + Record(all.substr(252), 3, "")},
    };
    // Import is not told which style it gets and must find it from the input alone. The list has
    // all three separators, and the tab both with and without the mark.
    const CCsvStyle styles[] = {{',', false}, {';', true}, {'\t', false}, {'\t', true}};
    for (const Case& c : cases) {
        for (const CCsvStyle& style : styles) {
            // to_string takes the separator as a number, so a failure shows its character code: 44
            // for the comma, 9 for the tab.
            SCOPED_TRACE(std::string(c.what) + ", separator " + std::to_string(style.separator) +
                         (style.byteOrderMark ? ", a byte order mark" : ""));
            CTempDir dir;
            const std::string path = dir / "students.bin";
            WriteFile(path, c.file);
            // The same charset serves both directions: export converts from it to UTF-8, and
            // import converts back into it.
            CCharset charset;
            if (c.set) {
                ASSERT_TRUE(charset.Open(c.set));
            }
            CCapture csv;
            CCapture err;
            ASSERT_EQ(ExportRecords(path.c_str(), CExportFormat::kCsv, charset, csv.file(), err.file(),
                                    CMissingFolder::kFail, style),
                      0);
            // Five other records take the file's place first. Without this, an import that did
            // nothing would leave the exported file there and pass the comparison below.
            WriteFile(path, NumberedRecords(5));
            WriteFile(dir / "out.csv", csv.Text());
            CStudents store(path.c_str());
            ASSERT_EQ(ImportRecords(store, (dir / "out.csv").c_str(), true, charset, err.file()), 0);
            EXPECT_EQ(ReadFile(path), c.file);
        }
    }
}

// A save whose folder sync failed, and whose undo failed too, holds the
// records, but a power cut may still take them: import says so in place of
// its summary, and its exit status says that the file holds them.
TEST(Import, ASaveNotYetSafeOnDiskSaysSo) {
    using FS = CFaultyFileCalls;
    // This store starts out with three numbered records, as the expected file at the end shows,
    // and its file calls can be told to fail.
    CFaultyStore s;
    const std::string input = s.dir / "in.csv";
    WriteFile(input, kHeader + "Ann,20,Law\n");
    // With these two faults the save goes like this: the first rename puts the new file in place,
    // the folder sync fails with EIO, and the undo's rename, the second, fails with ENOSPC. The
    // new records therefore stay in the file. Were the second fault missing, the undo could put
    // the old file back, and there would be no such state to report.
    s.fs.FailAt(FS::kSyncDir, EIO);
    s.fs.FailAt(FS::kRename, ENOSPC, 2);  // the first is the import's own save
    CCharset charset;
    CCapture err;
    EXPECT_EQ(ImportRecords(s.store, input.c_str(), false, charset, err.file()), 0);
    // The message names the student file, not the input, and gives the reason of the failed sync,
    // EIO; the later ENOSPC of the undo is not mentioned.
    EXPECT_EQ(err.Text(), "studentdb: " + s.path + ": imported 1 record, but not yet safe on disk (" +
                              CStatus::SystemError(EIO).SystemText() + ")\n");
    EXPECT_EQ(ReadFile(s.path), NumberedRecords(3) + Record("Ann", 20, "Law"));
}

}  // namespace
