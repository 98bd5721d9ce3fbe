// Export: every whole record of the student file, in file order, as CSV or
// JSON; failures said on the error stream with exit status 1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "transfer/transfer.h"
#include "transfer_test_support.h"

namespace {

struct Exported {
    int status;
    std::string out;
    std::string err;
};

// A null `set` leaves the charset unopened, and the expected CSV then holds the stored bytes
// unchanged. Output and error text come back apart, so a test can demand that a failure put
// nothing at all on the output.
Exported Export(const std::string& path, CExportFormat format, const char* set = nullptr,
                CMissingFolder missingFolder = CMissingFolder::kFail) {
    CCharset charset;
    if (set) {
        EXPECT_TRUE(charset.Open(set));
    }
    CCapture out;
    CCapture err;
    Exported result;
    result.status = ExportRecords(path.c_str(), format, charset, out.file(), err.file(), missingFolder);
    // The texts are taken after ExportRecords has returned and while both captures are still
    // alive; the result holds its own strings, so it outlives them.
    result.out = out.Text();
    result.err = err.Text();
    return result;
}

// An empty `json` means that no JSON export is run for the case. It stands for a text that JSON
// refuses, not for an expected empty output: even a missing file gives "[]".
struct ExportCase {
    const char* what;
    std::string file;  // empty: no file at all
    const char* set;
    std::string csv;
    std::string json;
};

TEST(Export, WritesEveryRecordInFileOrder) {
    const std::string header = "name,age,department\n";
    // The two formats escape differently, so both are spelled out. In the second case the comma
    // puts Lee, Bo in quotes in CSV but changes nothing in JSON, while the quotes around modern
    // are doubled in CSV and get a backslash in JSON. The 64-byte name fills its field with no NUL
    // behind it, so a reader that looked for the end of the string would run on into the bytes
    // that follow.
    const std::vector<ExportCase> cases = {
        {"no file: the header alone, an empty array", "", nullptr, header, "[]\n"},
        {"two records", Record("Ann", 20, "Law") + Record("Lee, Bo", -7, "Art \"modern\""), nullptr,
         header + "Ann,20,Law\n\"Lee, Bo\",-7,\"Art \"\"modern\"\"\"\n",
         "[\n{\"name\": \"Ann\", \"age\": 20, \"department\": \"Law\"},\n"
         "{\"name\": \"Lee, Bo\", \"age\": -7, \"department\": \"Art \\\"modern\\\"\"}\n]\n"},
        {"the whole 32-bit age", Record("A", 2147483647, ""), nullptr, header + "A,2147483647,\n",
         "[\n{\"name\": \"A\", \"age\": 2147483647, \"department\": \"\"}\n]\n"},
        {"a field of 64 bytes with no NUL is written whole", Record(std::string(64, 'n'), 1, "d"), nullptr,
         header + std::string(64, 'n') + ",1,d\n",
         "[\n{\"name\": \"" + std::string(64, 'n') + "\", \"age\": 1, \"department\": \"d\"}\n]\n"},
        {"a trailing part record is dropped", Record("Ann", 20, "Law") + "Bob", nullptr,
         header + "Ann,20,Law\n", "[\n{\"name\": \"Ann\", \"age\": 20, \"department\": \"Law\"}\n]\n"},
        {"CP437 texts become UTF-8", Record("Ren\x82", 30, "\xC9\xCD"), "CP437",
         header + "Ren\xC3\xA9,30,\xE2\x95\x94\xE2\x95\x90\n",
         "[\n{\"name\": \"Ren\xC3\xA9\", \"age\": 30, \"department\": \"\xE2\x95\x94\xE2\x95\x90\"}\n]\n"},
        {"CSV keeps bytes that are no UTF-8", Record("Ren\x82", 30, "x"), nullptr, header + "Ren\x82,30,x\n",
         ""},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string path = dir / "students.bin";
        // Skipping the write leaves the path without a file, which is a different case from a file
        // of zero bytes.
        if (!c.file.empty())
            WriteFile(path, c.file);
        Exported csv = Export(path, CExportFormat::kCsv, c.set);
        EXPECT_EQ(csv.status, 0);
        EXPECT_EQ(csv.out, c.csv);
        EXPECT_EQ(csv.err, "");
        if (!c.json.empty()) {
            Exported json = Export(path, CExportFormat::kJson, c.set);
            EXPECT_EQ(json.status, 0);
            EXPECT_EQ(json.out, c.json);
            EXPECT_EQ(json.err, "");
        }
        // Export must leave its source alone, down to the three bytes of the part record that it
        // drops from its output.
        EXPECT_EQ(ReadFile(path), c.file);
    }
}

// A byte order mark goes before the header; the separator asked for goes
// between every two fields, and a text that holds it is quoted.
TEST(Export, WritesCsvInTheStyleAskedFor) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    // The texts are chosen so that each separator puts exactly one field in quotes: the comma hits
    // "Lee, Bo", the semicolon "Art; modern" and the tab the department "a\tb". The other two
    // fields must then come out bare.
    WriteFile(path, Record("Zo\xC3\xA9", 20, "Art; modern") + Record("Lee, Bo", -1, "a\tb"));
    const struct {
        CCsvStyle style;
        std::string csv;
    } cases[] = {
        {{',', true}, "\xEF\xBB\xBFname,age,department\nZo\xC3\xA9,20,Art; modern\n\"Lee, Bo\",-1,a\tb\n"},
        {{';', false}, "name;age;department\nZo\xC3\xA9;20;\"Art; modern\"\nLee, Bo;-1;a\tb\n"},
        {{'\t', true},
         "\xEF\xBB\xBFname\tage\tdepartment\nZo\xC3\xA9\t20\tArt; modern\nLee, Bo\t-1\t\"a\tb\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        CCharset charset;
        CCapture out;
        CCapture err;
        // The style comes after the missing-folder choice in the argument list, so that choice has
        // to be written out here although it plays no part in the case.
        EXPECT_EQ(ExportRecords(path.c_str(), CExportFormat::kCsv, charset, out.file(), err.file(),
                                CMissingFolder::kFail, c.style),
                  0);
        EXPECT_EQ(out.Text(), c.csv);
        EXPECT_EQ(err.Text(), "");
    }
}

TEST(Export, AFileFilledPast100RecordsExportsEveryWholeRecord) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    // The store's table ends at 100 records, so 130 show that export does not stop there. The four
    // bytes "part" are less than a record and must leave no trace in the output.
    WriteFile(path, NumberedRecords(130) + "part");
    Exported csv = Export(path, CExportFormat::kCsv);
    EXPECT_EQ(csv.status, 0);
    std::string expected = "name,age,department\n";
    for (int i = 0; i < 130; ++i)
        expected +=
            "Student " + std::to_string(i) + "," + std::to_string(i) + ",Dept " + std::to_string(i) + "\n";
    EXPECT_EQ(csv.out, expected);
}

// A reader that never reads (a pager left open, a stuck pipe) blocks the
// export in its writes; by then the file has been read and the lock let go,
// so another copy's change goes ahead, and the export still gives the file
// as it was when read. A pipe smaller than the output makes the export block.
TEST(Export, AReaderThatNeverReadsHoldsNoChangeUp) {
    struct Case {
        const char* what;
        int records;
        bool saved;  // a file past 100 records is no file the store may change
    };
    const std::vector<Case> cases = {
        {"the table's 100, held by the reader", 100, true},
        {"1000, the rest in a temporary copy", 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string path = dir / "students.bin";
        std::string file;
        // The long texts make the output outgrow the pipe. With 100 records, ten lines take 128
        // bytes and ninety take 130, which with the 20 bytes of header makes 13000 bytes against a
        // pipe of 4096. Names stay within 63 bytes, since the largest number, 999, adds three
        // digits to the 60 letters.
        for (int i = 0; i < c.records; ++i)
            file += Record(std::string(60, 'n') + std::to_string(i), i, std::string(63, 'd'));
        WriteFile(path, file);
        // This run has no reader to wait for and gives the bytes that the blocked export must
        // still deliver after the file has changed under it.
        const Exported before = Export(path, CExportFormat::kCsv);
        ASSERT_EQ(before.status, 0);

        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
#ifdef F_SETPIPE_SZ
        (void)fcntl(ends[1], F_SETPIPE_SZ, 4096);  // where it cannot, the export may just end sooner
#endif
        FILE* out = fdopen(ends[1], "w");
        ASSERT_NE(out, nullptr);
        CCapture err;
        int status = -1;
        // The export needs a thread of its own because it blocks until this one drains the pipe.
        // It writes `status` and `err` through references, so neither may be looked at before the
        // join.
        std::thread exporter([&] {
            CCharset charset;
            status = ExportRecords(path.c_str(), CExportFormat::kCsv, charset, out, err.file());
            // ExportRecords leaves the stream open. Closing it here closes the pipe's write end,
            // and without that the read loop below would never see the end of the data.
            fclose(out);
        });
        // Polling waits up to 30 seconds for the first bytes but takes none out, so the pipe stays
        // full and the export stays blocked. Bytes in the pipe also show that the export has
        // passed from reading the file to writing.
        pollfd written = {ends[0], POLLIN, 0};
        EXPECT_EQ(poll(&written, 1, 30000), 1) << "the export wrote nothing";
        // The change runs in its own task so that the wait for it can have a limit; called
        // directly, a change stuck on the lock would hang the test instead of failing it.
        std::future<bool> change = std::async(std::launch::async, [&] {
            CStudents store(path.c_str());
            const CStudent one = {"Cy", 22, "Law"};
            return store.ReplaceRecords(&one, 1).ok();
        });
        // This wait must come before the pipe is drained. Once the reader takes the bytes the
        // export can finish, and a change that had waited for it would then go through unnoticed.
        EXPECT_EQ(change.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << "the change waited for the export's reader";
        std::string csv;
        char buffer[4096];
        // Draining the pipe frees the export; read returns 0 once the write end is closed and the
        // pipe is empty.
        for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
            csv.append(buffer, static_cast<size_t>(got));
        exporter.join();
        close(ends[0]);
        EXPECT_EQ(change.get(), c.saved);
        EXPECT_EQ(status, 0);
        // Comparing inside EXPECT_TRUE makes a failure print the message instead of two texts of
        // many kilobytes.
        EXPECT_TRUE(csv == before.out) << "the export is not the file as it was read";
        // With 100 records the file now holds the one new record, though the export gave the old
        // hundred. With 1000 the store refuses the change, and that refusal too has to come at
        // once and leave the file as it was.
        EXPECT_TRUE(ReadFile(path) == (c.saved ? Record("Cy", 22, "Law") : file));
    }
}

struct TerminalCase {
    const char* what;
    const char* set;
    std::string text;   // the name and the department, as stored
    std::string shown;  // as the terminal gets it
};

// What export writes on a terminal, set to pass every byte as it comes.
Exported ExportToTerminal(const std::string& path, CExportFormat format, const char* set) {
    int terminal = -1;
    int program = -1;
    // The status of -1 matches no expected exit status, so a run without a pseudo-terminal cannot
    // pass as a good export.
    Exported result = {-1, "", ""};
    if (openpty(&terminal, &program, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << strerror(errno);
        return result;
    }
    // A terminal normally turns LF into CR LF on output. Raw mode switches that off, so that the
    // bytes read at the other end are the ones the export wrote.
    termios raw;
    tcgetattr(program, &raw);
    cfmakeraw(&raw);
    tcsetattr(program, TCSANOW, &raw);
    FILE* out = fdopen(program, "w");
    CCharset charset;
    if (set) {
        EXPECT_TRUE(charset.Open(set));
    }
    CCapture err;
    // Nothing reads the terminal until the export is done, so the whole output has to fit in the
    // terminal's buffer. A case with long texts would block here for good.
    result.status = ExportRecords(path.c_str(), format, charset, out, err.file());
    // This flushes the stream and closes the program's side. The read loop depends on it: with
    // that side still open, read would wait for more instead of failing with EIO.
    fclose(out);
    result.err = err.Text();
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)  // EIO once all is read
        result.out.append(buffer, static_cast<size_t>(got));
    close(terminal);
    return result;
}

TEST(Export, OnATerminalEachControlCharacterIsShownAsTheListShowsIt) {
    // One question mark stands for one character, not for one byte: the two bytes C2 9B become a
    // single mark, and CR LF, being two characters, become two. C2 A0 lies just past the C1 range
    // and stays. With CP437 the text is converted as well, so 82 arrives as C3 A9 next to the
    // replaced escape.
    const std::vector<TerminalCase> cases = {
        {"a title set by OSC, ended by BEL", nullptr, "\x1B]0;owned\x07", "?]0;owned?"},
        {"a colour set by CSI", nullptr, "\x1B[31mred", "?[31mred"},
        {"DEL", nullptr, "a\x7F", "a?"},
        {"C1 CSI in UTF-8", nullptr,
         "\xC2\x9B"
         "31m",
         "?31m"},
        {"C1 NEL and APC in UTF-8", nullptr, "\xC2\x85\xC2\x9F", "??"},
        {"a tab, CR and LF", nullptr, "a\tb\r\nc", "a?b??c"},
        {"a byte that is CSI on an 8-bit terminal, and no UTF-8", nullptr,
         "\x9B"
         "2J",
         "?2J"},
        {"UTF-8 that is no control stays", nullptr, "Zo\xC3\xA9 \xE4\xB8\xAD\xC2\xA0\xF0\x9F\x8E\x93",
         "Zo\xC3\xA9 \xE4\xB8\xAD\xC2\xA0\xF0\x9F\x8E\x93"},
        {"an escape in a CP437 file", "CP437", "\x1B[2J\x82", "?[2J\xC3\xA9"},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string path = dir / "students.bin";
        WriteFile(path, Record(c.text, 1, c.text));
        const Exported csv = ExportToTerminal(path, CExportFormat::kCsv, c.set);
        EXPECT_EQ(csv.status, 0);
        // No quotes are expected even for the text with CR and LF, because by then both have
        // become question marks and nothing in the field needs quoting.
        EXPECT_EQ(csv.out, "name,age,department\n" + c.shown + ",1," + c.shown + "\n");
        EXPECT_EQ(csv.err, "");
        if (c.set || c.text.find('\x9B') == std::string::npos) {  // JSON takes UTF-8 only
            const Exported json = ExportToTerminal(path, CExportFormat::kJson, c.set);
            EXPECT_EQ(json.status, 0);
            EXPECT_EQ(json.out, "[\n{\"name\": \"" + c.shown + "\", \"age\": 1, \"department\": \"" +
                                    c.shown + "\"}\n]\n");
        }
        // To a file, as to a pipe, every byte goes as it is.
        const Exported toFile = Export(path, CExportFormat::kCsv, c.set);
        EXPECT_EQ(toFile.status, 0);
        // With a set the output is converted, so the stored bytes are not looked for in it.
        // Without one they must appear unbroken; a search is used because CSV may put quotes
        // around the field.
        if (!c.set) {
            EXPECT_NE(toFile.out.find(c.text), std::string::npos) << toFile.out;
        }
        // None of the stored texts holds a question mark, so one found here could only be a
        // replacement that belongs to terminals.
        EXPECT_EQ(toFile.out.find('?'), std::string::npos) << toFile.out;
    }
}

TEST(Export, JsonRefusesATextThatIsNoUtf8AndWritesNothing) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    // The first record is good and the second is not. The empty output expected below shows that
    // all texts are checked before the opening bracket or the first record goes out. The message
    // counts records from 1, hence "record 2".
    WriteFile(path, Record("Ann", 20, "Law") + Record("Bob", 21, "Caf\x82"));
    Exported json = Export(path, CExportFormat::kJson);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(json.err,
              "studentdb: " + path +
                  ": record 2: the department is not valid UTF-8; name the file's character set with "
                  "--encoding\n");
    Exported converted = Export(path, CExportFormat::kJson, "CP437");
    EXPECT_EQ(converted.status, 0);
    EXPECT_NE(converted.out.find("\"Caf\xC3\xA9\""), std::string::npos);
}

TEST(Export, AFileThatCannotBeReadIsAnErrorWithTheReason) {
    CTempDir dir;
    // A regular file used as a folder in the path gives "Not a directory".
    WriteFile(dir / "plain", "x");
    mkdir((dir / "folder").c_str(), 0700);
    mkfifo((dir / "fifo").c_str(), 0600);
    struct Case {
        std::string path;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {dir / "plain/students.bin", "Not a directory"},
        {dir / "folder", "Is a directory"},
        {dir / "fifo", "not a regular file"},  // and no wait for a writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (CExportFormat format : {CExportFormat::kCsv, CExportFormat::kJson}) {
            Exported result = Export(c.path, format);
            EXPECT_EQ(result.status, 1);
            // Not even the CSV header or the opening bracket of JSON may be written, or a script
            // could take a failed read for an empty table.
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "studentdb: " + c.path + ": " + c.reason + "\n");
        }
    }
}

// A path whose folder is not there is mistyped, or names a disk not
// mounted: an error naming the folder, not an empty table. Only the
// program's own data folder, made at the first change, holds no records yet.
TEST(Export, AMissingFolderIsAnErrorUnlessTheStoreMakesIt) {
    CTempDir dir;
    struct Case {
        std::string path;
        CMissingFolder missingFolder;
        std::string folder;  // empty: the header alone
    };
    // In the second case both media and media/usb are missing, and the error names the file's
    // direct folder, not the first missing one above it. The last case has its folder and lacks
    // just the file, which counts as an empty table even with kFail.
    const std::vector<Case> cases = {
        {dir / "usb/students.bin", CMissingFolder::kFail, dir / "usb"},
        {dir / "media/usb/students.bin", CMissingFolder::kFail, dir / "media/usb"},
        {dir / "studentdb/students.bin", CMissingFolder::kMake, ""},
        {dir / "students.bin", CMissingFolder::kFail, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Exported result = Export(c.path, CExportFormat::kCsv, nullptr, c.missingFolder);
        if (c.folder.empty()) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, "name,age,department\n");
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "studentdb: " + c.path + ": " + c.folder + ": " + strerror(ENOENT) + "\n");
        }
    }
}

// The store leaves its file's name empty when the path did not fit.
TEST(Export, AnEmptyNameIsAPathThatDidNotFitAndNoMissingFile) {
    for (CExportFormat format : {CExportFormat::kCsv, CExportFormat::kJson}) {
        // Opening an empty path fails with ENOENT, the same error as a missing file. Without a
        // check of its own this would come out as an empty table with status 0.
        Exported result = Export("", format);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  std::string("studentdb: the student file's path: ") + strerror(ENAMETOOLONG) + "\n");
    }
}

TEST(Export, AWriteErrorOnTheOutputIsReported) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(3));
    for (CExportFormat format : {CExportFormat::kCsv, CExportFormat::kJson}) {
        // On Linux this device opens normally and fails writes with ENOSPC, so the export gets
        // past reading the file and meets the error in its output. The message says "standard
        // output" whatever stream was passed in.
        FILE* full = fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        CCharset charset;
        CCapture err;
        EXPECT_EQ(ExportRecords(path.c_str(), format, charset, full, err.file()), 1);
        EXPECT_EQ(err.Text(), "studentdb: standard output: No space left on device\n");
        fclose(full);
    }
}

}  // namespace
