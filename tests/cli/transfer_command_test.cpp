// export and import through the real program: the streams, the exit
// statuses, the student file that --file, STUDENTDB_FILE or the data folder
// names, and a spreadsheet's round trip that gives back the same file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sanitizer_options.h"
#include "screens_fixture.h"

#ifndef STUDENTDB_ICONV_SHIM
#error "STUDENTDB_ICONV_SHIM must name the built shim"
#endif

namespace e2e {
namespace {

// Serves both as the first line expected from a comma-separated export and as the first line of
// the input given to imports.
const std::string kHeader = "name,age,department\n";

StartOptions Args(std::vector<std::string> args) {
    StartOptions options;
    options.args = std::move(args);
    return options;
}

// Binary mode keeps "\r\n" and bytes of 8-bit code pages as given. The stream is a temporary, so
// the file is flushed and closed before the function returns and the program can read it.
void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(TransferCommands, ExportWritesTheDataFoldersFileInEitherFormat) {
    ProgramOnTerminal t;
    // The second record has what the formats must treat specially: a comma in the name, a negative
    // age and quotes in the department.
    const std::vector<StudentRecord> records = {{"Ann", 20, "Law"}, {"Lee, Bo", -1, "Art \"new\""}};
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(records)));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // A field is quoted only when it needs it: "Lee, Bo" is quoted when the comma is the
    // delimiter, but not with a semicolon or a tab, while the department's own quotes are doubled
    // in each CSV case. Options may stand before or after the command, and of two --delimiter
    // options the last one counts.
    const std::vector<Case> cases = {
        {{"export"}, kHeader + "Ann,20,Law\n\"Lee, Bo\",-1,\"Art \"\"new\"\"\"\n"},
        {{"export", "--bom", "--delimiter", ";"},
         "\xEF\xBB\xBFname;age;department\nAnn;20;Law\nLee, Bo;-1;\"Art \"\"new\"\"\"\n"},
        {{"--delimiter=tab", "export", "--delimiter=,"},
         kHeader + "Ann,20,Law\n\"Lee, Bo\",-1,\"Art \"\"new\"\"\"\n"},
        {{"--delimiter=tab", "export"},
         "name\tage\tdepartment\nAnn\t20\tLaw\nLee, Bo\t-1\t\"Art \"\"new\"\"\"\n"},
        {{"--format=json", "export"},
         "[\n{\"name\": \"Ann\", \"age\": 20, \"department\": \"Law\"},\n"
         "{\"name\": \"Lee, Bo\", \"age\": -1, \"department\": \"Art \\\"new\\\"\"}\n]\n"},
    };
    for (const Case& c : cases) {
        const std::optional<CommandResult> run = t.runCommand(Args(c.args));
        ASSERT_TRUE(run);
        EXPECT_EQ(run->status, ExitStatus::exited(0));
        EXPECT_EQ(run->out, c.out);
        EXPECT_EQ(run->err, "");
        EXPECT_EQ(t.readStudentFile(), studentFileBytes(records));
    }
}

// The data folder is made on the first save; before it, its file holds no
// records, as a missing file in a folder that is there does.
TEST(TransferCommands, ExportBeforeTheDataFolderIsMadeIsTheHeaderAlone) {
    ProgramOnTerminal t;
    const std::string folder = std::filesystem::path(t.studentFilePath()).parent_path().string();
    // Without this check the test could pass on a folder that was there from the start, and the
    // last expectation would prove nothing.
    ASSERT_FALSE(std::filesystem::exists(folder));
    std::filesystem::create_directory(t.home() + "/there");
    // The first run has neither folder nor file, the second a folder without the file. Only the
    // default data folder may be missing: a missing folder named with --file is an error, as
    // FailuresExitWith1AndLeaveTheFileAsItWas checks.
    for (const StartOptions& options :
         {Args({"export"}), Args({"--file", t.home() + "/there/s.bin", "export"})}) {
        const std::optional<CommandResult> run = t.runCommand(options);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->status, ExitStatus::exited(0));
        EXPECT_EQ(run->out, kHeader);
        EXPECT_EQ(run->err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder)) << "an export makes no folder";
}

// A name that holds escape sequences must not retitle or recolour the
// terminal export writes to; a pipe gets the bytes as they are.
TEST(TransferCommands, ExportOnATerminalShowsEachControlCharacterAsTheListDoes) {
    ProgramOnTerminal t;
    // The literal is split because a hex escape takes every hex digit that follows: "\x07Ann"
    // would swallow the A, and "\x9B2J" the 2. The bytes C2 9B are the UTF-8 form of the single
    // control character U+009B, which terminals may take as the start of a sequence, like ESC [.
    const std::string name =
        "\x1B]0;owned\x07"
        "Ann\xC2\x9B"
        "2J";
    const std::string dept = "\x1B[31mLaw\x7F";
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes({{name, 20, dept}})));
    ASSERT_TRUE(t.start(Args({"export"})));
    ASSERT_EQ(t.waitForExit(), ExitStatus::exited(0)) << t.screen();
    EXPECT_EQ(t.rowTrimmed(1), "name,age,department") << t.screen();
    // Each control character becomes one question mark: ESC, BEL, the two-byte U+009B, then ESC
    // and DEL in the department. The harmless rest of each sequence, such as "]0;owned", stays as
    // text.
    EXPECT_EQ(t.rowTrimmed(2), "?]0;owned?Ann?2J,20,?[31mLaw?") << t.screen();
    EXPECT_EQ(t.output().find('\x1B'), std::string::npos) << "an escape reached the terminal";

    const std::optional<CommandResult> piped = t.runCommand(Args({"export"}));
    ASSERT_TRUE(piped);
    EXPECT_EQ(piped->status, ExitStatus::exited(0));
    EXPECT_EQ(piped->out, kHeader + name + ",20," + dept + "\n");
}

TEST(TransferCommands, ImportReadsStandardInputIntoTheFileThatStudentdbFileNames) {
    ProgramOnTerminal t;
    const std::string file = t.home() + "/mine.bin";
    StartOptions options = Args({"import", "-"});
    options.setEnvironment = {"STUDENTDB_FILE=" + file};
    // The header ends in a bare newline and the records in CRLF; both are accepted in one input,
    // and no carriage return ends up in a department.
    const std::optional<CommandResult> run = t.runCommand(options, kHeader + "Ann,20,Law\r\nBob,21,Art\r\n");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, ExitStatus::exited(0));
    EXPECT_EQ(run->out, "");
    // The summary goes to standard error, so that standard output stays empty even on success.
    EXPECT_EQ(run->err, "studentdb: imported 2 records; the student file holds 2\n");
    EXPECT_EQ(readFile(file), studentFileBytes({{"Ann", 20, "Law"}, {"Bob", 21, "Art"}}));
    EXPECT_EQ(t.readStudentFile(), std::nullopt);  // the data folder's file is not made
}

// An endless input is refused all the same, as soon as its fault is known:
// at the first record past the file's 100, or inside the first field that
// no record can hold. The generators end once the import has closed the
// pipe.
TEST(TransferCommands, AnEndlessInputIsRefusedWithoutReadingItToItsEnd) {
    ProgramOnTerminal t;
    const std::string file = studentFileBytes(NumberedRecords(3));
    ASSERT_TRUE(t.writeStudentFile(file));
    const struct {
        const char* generator;
        std::string err;  // after "studentdb: -:"
    } cases[] = {
        {"yes a,1,b", "99: there would be more than 100 records in all\n"},
        {"cat /dev/zero", "2: a NUL byte in the name\n"},
        {"yes a | tr -d '\\n'", "2: the name is longer than 63 bytes\n"},
        {"printf '\"'; yes", "2: the name is longer than 63 bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generator);
        StartOptions options;
        options.program = "/bin/sh";
        // The argument after the script becomes the shell's $0, which hands over the program's
        // path without quoting it inside the script. The generators' complaints about the closed
        // pipe are dropped, so standard error holds the import's message alone, and the pipeline's
        // exit status is that of its last command, the import.
        options.args = {
            "-c",
            std::string("{ echo name,age,department; ") + c.generator + "; } 2>/dev/null | \"$0\" import -",
            STUDENTDB_PROGRAM};
        const std::optional<CommandResult> run = t.runCommand(options);
        ASSERT_TRUE(run) << "the import did not end";
        EXPECT_EQ(run->status, ExitStatus::exited(1));
        EXPECT_EQ(run->err, "studentdb: -:" + c.err);
        EXPECT_EQ(t.readStudentFile(), file);
    }
}

// A DOS file, out to a spreadsheet in UTF-8 and back in the place of all.
TEST(TransferCommands, ACp437FileComesBackByteForByteThroughExportAndImport) {
    ProgramOnTerminal t;
    // The records hold what a round trip could lose: bytes above 7F, blanks at both ends of a
    // name, empty fields, the smallest and largest 32-bit ages, and quotes with a line break
    // inside a field. The literal is split after \xE1 because the e would be read as another hex
    // digit, and the smallest age is a subtraction because 2147483648 does not fit an int.
    const std::vector<StudentRecord> records = {
        {"M\x81ller, J\x82r\x93me", 41, "\xC9\xCD Physik \xCD\xBB"},
        {" Stra\xE1"
         "e ",
         2147483647, ""},
        {"", -2147483647 - 1, "\"Q\"\r\n\x9B"},
    };
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(records)));
    const std::optional<CommandResult> exported = t.runCommand(Args({"export", "-e", "CP437"}));
    ASSERT_TRUE(exported);
    ASSERT_EQ(exported->status, ExitStatus::exited(0));
    // The CP437 bytes 81, 82 and 93 must come out as the UTF-8 pairs C3 BC, C3 A9 and C3 B4.
    // Without this check, an export and import that both skipped the conversion could still give
    // back the same file.
    EXPECT_NE(exported->out.find("M\xC3\xBCller, J\xC3\xA9r\xC3\xB4me"), std::string::npos) << exported->out;

    const std::string csv = t.home() + "/sheet.csv";
    WriteTextFile(csv, exported->out);
    // Other records take the file's place before the import, so the final comparison can only hold
    // if the import wrote the old ones back and --replace removed these four.
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(NumberedRecords(4))));
    const std::optional<CommandResult> imported =
        t.runCommand(Args({"--encoding=CP437", "import", "--replace", csv}));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->status, ExitStatus::exited(0)) << imported->err;
    EXPECT_EQ(t.readStudentFile(), studentFileBytes(records));
}

TEST(TransferCommands, FailuresExitWith1AndLeaveTheFileAsItWas) {
    ProgramOnTerminal t;
    const std::string file = studentFileBytes(NumberedRecords(3));
    ASSERT_TRUE(t.writeStudentFile(file));
    const std::string csv = t.home() + "/bad.csv";
    WriteTextFile(csv, kHeader + "Ann,20,Law\nBob,old,Art\n");
    const std::string latin1 = t.home() + "/latin1.csv";
    WriteTextFile(latin1, "Name,Age,Department\r\nAnn,20,Law\r\n,,\r\nZo\xE9,21,Art\r\n");
    struct Case {
        const char* what;
        StartOptions options;
        std::string err;
    };
    // Every write to /dev/full fails with ENOSPC, which stands in for a full disk.
    StartOptions full = Wrapped("exec >/dev/full");
    full.args.push_back("export");
    // The copy is taken after "export" was added, so this run is the same command with the JSON
    // option behind it.
    StartOptions fullJson = full;
    fullJson.args.push_back("--format=json");
    // A sanitized program checks that its runtime comes first among the
    // libraries; a preloaded one comes before it, which is meant here.
    StartOptions noMemory = Args({"--encoding=CP437", "export"});
    // The preloaded iconv_open is found before the C library's own, so opening the character set
    // fails with ENOMEM however much memory there is.
    noMemory.setEnvironment = {std::string("LD_PRELOAD=") + STUDENTDB_ICONV_SHIM,
                               AsanOptionsWith("verify_asan_link_order=0")};
    // A path below bad.csv treats a regular file as a folder, which gives "Not a directory" for
    // any user, root included. In the import into such a path the input is faulty too, yet the
    // student file's error is the one expected. For a missing folder the message names both the
    // file and the folder.
    const std::vector<Case> cases = {
        {"a fault in the input", Args({"import", csv}),
         "studentdb: " + csv + ":3: the age is not a whole number from -2147483648 to 2147483647\n"},
        {"a sheet saved in an 8-bit code page", Args({"import", latin1}),
         "studentdb: " + latin1 + ":4: the name is not valid UTF-8\n"},
        {"an input that is not there", Args({"import", "--replace", csv + ".gone"}),
         "studentdb: " + csv + ".gone: No such file or directory\n"},
        {"an input that cannot be read", Args({"import", t.home()}),
         "studentdb: " + t.home() + ": " + strerror(EISDIR) + "\n"},
        {"an import into a student file that cannot be read",
         Args({"--file", csv + "/students.bin", "import", csv}),
         "studentdb: " + csv + "/students.bin: Not a directory\n"},
        {"a full disk under CSV", full, "studentdb: standard output: No space left on device\n"},
        {"a full disk under JSON", fullJson, "studentdb: standard output: No space left on device\n"},
        {"a character set that the system lacks the memory to open", noMemory,
         std::string("studentdb: character set 'CP437': ") + strerror(ENOMEM) + "\n"},
        {"a student file that cannot be read", Args({"--file", csv + "/students.bin", "export"}),
         "studentdb: " + csv + "/students.bin: Not a directory\n"},
        {"an export from a folder that is not there", Args({"--file", t.home() + "/usb/s.bin", "export"}),
         "studentdb: " + t.home() + "/usb/s.bin: " + t.home() + "/usb: No such file or directory\n"},
        {"an import into a folder that is not there",
         Args({"--file", t.home() + "/usb/s.bin", "import", csv}),
         "studentdb: " + t.home() + "/usb/s.bin: " + t.home() + "/usb: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<CommandResult> run = t.runCommand(c.options);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->status, ExitStatus::exited(1));
        EXPECT_EQ(run->out, "");
        EXPECT_EQ(run->err, c.err);
        EXPECT_EQ(t.readStudentFile(), file);
        EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
    }
}

// Another user's link in a shared folder (sticky and writable by all, owned
// by yet another user) is not followed by export nor import, whatever the
// system's fs.protected_symlinks: the file it leads to stays as it was.
TEST(TransferCommands, ALinkOfAnotherUserInASharedFolderIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a link and a folder to other users needs root";
    }
    ProgramOnTerminal t;
    const std::string shared = t.home() + "/shared";
    const std::string own = t.home() + "/research.dat";
    const std::string link = shared + "/students.bin";
    WriteTextFile(own, "research");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // The mode given to mkdir is cut by the umask, so the sticky bit and the write permission for
    // all are set by a chmod of their own.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chown(shared.c_str(), 61001, 61001), 0);
    ASSERT_EQ(symlink(own.c_str(), link.c_str()), 0);
    // lchown changes the link itself; chown would follow it and give research.dat away instead.
    // The ids are plain numbers and need no accounts. Folder, link and the running root then have
    // three different owners, so the link belongs neither to the user following it nor to the
    // folder's owner.
    ASSERT_EQ(lchown(link.c_str(), 61002, 61002), 0);
    const std::vector<std::vector<std::string>> commands = {
        {"--file", link, "export"},
        {"--file", link, "import", "--replace", "-"},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args.back());
        // Both commands are given the same input; it matters to the import, which would have valid
        // records to write if it followed the link.
        const std::optional<CommandResult> run = t.runCommand(Args(args), kHeader + "Ann,20,Law\n");
        ASSERT_TRUE(run);
        EXPECT_EQ(run->status, ExitStatus::exited(1));
        EXPECT_EQ(run->err, "studentdb: " + link +
                                ": not following a link that another user owns in a shared folder\n");
        EXPECT_EQ(run->out, "");
        // The file is read by its own path, not through the link, so this shows what the link's
        // target holds after each command.
        std::ifstream in(own, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "research");
    }
}

}  // namespace
}  // namespace e2e
