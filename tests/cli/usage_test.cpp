// The command line's own answers: --help, --version and usage errors, each on
// its stream with its exit status, the student file neither read nor written.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens_fixture.h"

#ifndef STUDENTDB_VERSION
#error "STUDENTDB_VERSION must give the project's version"
#endif

namespace e2e {
namespace {

// Runs the program with many command lines and checks that each gets the right one of three
// answers: help, version or a usage error. A table gives the arguments, the environment and the
// expected error text; one parameterized test starts the program twice per row and compares
// status, standard output and standard error. A listing of names and sizes taken before the runs
// is compared after each of them, so side effects on disk show up. A separate test sends help and
// version to a device that refuses every write and expects a failure.
constexpr std::string_view kTryHelp = "Try 'studentdb --help' for more information.\n";

// Every name below the root, with its size, so any file made, removed or
// changed shows.
std::set<std::string> Listing(const std::string& root) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Only regular files get a size: asking for the size of a directory or a named pipe can
        // raise an error, so those are listed by path alone. A change that keeps a file's size
        // does not show here, which is why the test also compares the student file's bytes.
        names.insert(entry.path().string() +
                     (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : ""));
    }
    return names;
}

// Selects the group of checks in the test's switch: help and version expect status 0 with an empty
// standard error, a usage error expects status 2 with an empty standard output.
enum class Answer {
    kHelp,
    kVersion,
    kUsageError
};

// An aggregate filled by position in the table, so the order of the fields matters to every row.
struct UsageCase {
    std::vector<std::string> args;
    Answer answer;
    // Not looked at for help and version, whose rows leave it empty.
    std::string error;                          // the line behind "studentdb: " for a usage error
    // The default lets a row that needs no variables stop after the error text.
    std::vector<std::string> environment = {};  // "NAME=value", set for the run
};

// GoogleTest prints a case through this operator when it reports a test. The result reads like a
// shell line, for example: STUDENTDB_LOCK_WAIT=3601 studentdb 'export'.
std::ostream& operator<<(std::ostream& out, const UsageCase& c) {
    for (const std::string& variable : c.environment) {
        out << variable << " ";
    }
    out << "studentdb";
    for (const std::string& arg : c.args) {
        // The quotes keep empty and blank arguments visible, as in the rows that pass "" or " ".
        out << " '" << arg << "'";
    }
    return out;
}

// "@FILE@" in an argument stands for a student file that a test can watch.
std::vector<std::string> WithFile(std::vector<std::string> args, const std::string& file) {
    // The arguments came in by value, so the shared table keeps its placeholders for the next run.
    for (std::string& arg : args) {
        if (const size_t at = arg.find("@FILE@"); at != std::string::npos) {
            // 6 is the length of "@FILE@". Text around it stays, so "--f=@FILE@" becomes "--f="
            // followed by the path. One placeholder per argument is replaced.
            arg.replace(at, 6, file);
        }
    }
    return args;
}

// The value is quoted exactly as given, so " 5" keeps its blank in the message. The refused values
// include -1 and 3601, the nearest whole numbers outside the range.
std::string LockWaitRefused(const std::string& value) {
    return "STUDENTDB_LOCK_WAIT is '" + value + "', not a whole number of seconds from 0 to 3600";
}

// Besides single mistakes, the rows fix which answer wins when several apply. An unknown option
// beats help ("-hx" complains about x), and so does a surplus argument ("nonsense -h"). Help in
// turn beats an unknown character set and a bad STUDENTDB_LOCK_WAIT, and comes before version in
// "-h -V". A bad format is reported ahead of a bad lock wait. Long options may be shortened while
// they stay unique: "--he" is help, but "--f" fits two options.
const std::vector<UsageCase> kUsageCases = {
    {{"--help"}, Answer::kHelp, ""},
    {{"-h"}, Answer::kHelp, ""},
    {{"--he"}, Answer::kHelp, ""},
    {{"export", "--help"}, Answer::kHelp, ""},
    {{"import", "--help"}, Answer::kHelp, ""},
    {{"nonsense", "-h"}, Answer::kUsageError, "unexpected argument 'nonsense'"},
    {{"--help", "extra"}, Answer::kUsageError, "unexpected argument 'extra'"},
    {{"-V", "extra"}, Answer::kUsageError, "unexpected argument 'extra'"},
    {{"-V", "--", "-h"}, Answer::kUsageError, "unexpected argument '-h'"},
    {{"export", "extra", "--help"}, Answer::kUsageError, "unexpected argument 'extra'"},
    {{"import", "a.csv", "b.csv", "-V"}, Answer::kUsageError, "unexpected argument 'b.csv'"},
    {{"-h", "-V"}, Answer::kHelp, ""},
    {{"--version"}, Answer::kVersion, ""},
    {{"-V"}, Answer::kVersion, ""},
    {{"import", "-V", "x.csv"}, Answer::kVersion, ""},
    {{"-x"}, Answer::kUsageError, "unknown option '-x'"},
    {{"-hx"}, Answer::kUsageError, "unknown option '-x'"},
    {{"--bogus"}, Answer::kUsageError, "unknown option '--bogus'"},
    {{"--bogus=1"}, Answer::kUsageError, "unknown option '--bogus'"},
    {{"export", "--bogus"}, Answer::kUsageError, "unknown option '--bogus'"},
    {{"--f=@FILE@"}, Answer::kUsageError, "option '--f' is ambiguous (--file, --format)"},
    {{"--help=yes"}, Answer::kUsageError, "option '--help' takes no value"},
    {{"--replace=1", "import", "x.csv"}, Answer::kUsageError, "option '--replace' takes no value"},
    {{"-f"}, Answer::kUsageError, "option '-f' needs a value"},
    {{"--file"}, Answer::kUsageError, "option '--file' needs a value"},
    {{"-f", ""}, Answer::kUsageError, "the student file's name is empty"},
    {{"--file="}, Answer::kUsageError, "the student file's name is empty"},
    {{"-e"}, Answer::kUsageError, "option '-e' needs a value"},
    {{"export", "--encoding"}, Answer::kUsageError, "option '--encoding' needs a value"},
    {{"export", "--format"}, Answer::kUsageError, "option '--format' needs a value"},
    {{"-e", "NO-SUCH-SET"}, Answer::kUsageError, "unknown character set 'NO-SUCH-SET'"},
    {{"--encoding="}, Answer::kUsageError, "unknown character set ''"},
    {{"-e", "?", "export"}, Answer::kUsageError, "unknown character set '?'"},
    {{"-e", " ", "export"}, Answer::kUsageError, "unknown character set ' '"},
    {{"--encoding=,", "export"}, Answer::kUsageError, "unknown character set ','"},
    {{"-e", "CP 437", "export"}, Answer::kUsageError, "unknown character set 'CP 437'"},
    {{"export", "-e", "CP437//TRANSLIT"}, Answer::kUsageError, "unknown character set 'CP437//TRANSLIT'"},
    {{"-e", "UTF-16", "export"}, Answer::kUsageError, "unknown character set 'UTF-16'"},
    {{"-e", "NO-SUCH-SET", "--help"}, Answer::kHelp, ""},
    {{"-e", "CP437", "nonsense"}, Answer::kUsageError, "unknown command 'nonsense'"},
    {{"nonsense"}, Answer::kUsageError, "unknown command 'nonsense'"},
    {{"-f", "@FILE@", "Export"}, Answer::kUsageError, "unknown command 'Export'"},
    {{"export", "extra"}, Answer::kUsageError, "unexpected argument 'extra'"},
    {{"export", "--", "--format=csv"}, Answer::kUsageError, "unexpected argument '--format=csv'"},
    {{"import"}, Answer::kUsageError, "import needs a FILE to read ('-' for standard input)"},
    {{"import", "--replace"}, Answer::kUsageError, "import needs a FILE to read ('-' for standard input)"},
    {{"import", "a.csv", "b.csv"}, Answer::kUsageError, "unexpected argument 'b.csv'"},
    {{"export", "--format", "xml"}, Answer::kUsageError, "unknown format 'xml' (csv or json)"},
    {{"--format=CSV", "export"}, Answer::kUsageError, "unknown format 'CSV' (csv or json)"},
    {{"export", "--format="}, Answer::kUsageError, "unknown format '' (csv or json)"},
    {{"--format=json"}, Answer::kUsageError, "option '--format' is for export only"},
    {{"import", "--format=csv", "x.csv"}, Answer::kUsageError, "option '--format' is for export only"},
    {{"export", "--delimiter", "|"}, Answer::kUsageError, "unknown delimiter '|' (',', ';' or 'tab')"},
    {{"export", "--delimiter=\t"}, Answer::kUsageError, "unknown delimiter '\t' (',', ';' or 'tab')"},
    {{"export", "--delimiter"}, Answer::kUsageError, "option '--delimiter' needs a value"},
    {{"--bom=yes", "export"}, Answer::kUsageError, "option '--bom' takes no value"},
    {{"import", "--bom", "x.csv"}, Answer::kUsageError, "option '--bom' is for export only"},
    {{"--delimiter=;"}, Answer::kUsageError, "option '--delimiter' is for export only"},
    {{"export", "--format=json", "--bom"}, Answer::kUsageError, "option '--bom' is for CSV only"},
    {{"--delimiter=;", "export", "--format", "json"},
     Answer::kUsageError,
     "option '--delimiter' is for CSV only"},
    {{"--replace"}, Answer::kUsageError, "option '--replace' is for import only"},
    {{"export", "--replace"}, Answer::kUsageError, "option '--replace' is for import only"},
    {{}, Answer::kUsageError, LockWaitRefused("soon"), {"STUDENTDB_LOCK_WAIT=soon"}},
    {{"export"}, Answer::kUsageError, LockWaitRefused("3601"), {"STUDENTDB_LOCK_WAIT=3601"}},
    {{"export"}, Answer::kUsageError, LockWaitRefused("-1"), {"STUDENTDB_LOCK_WAIT=-1"}},
    {{"import", "x.csv"}, Answer::kUsageError, LockWaitRefused("1.5"), {"STUDENTDB_LOCK_WAIT=1.5"}},
    {{"export"}, Answer::kUsageError, LockWaitRefused(" 5"), {"STUDENTDB_LOCK_WAIT= 5"}},
    {{"export"},
     Answer::kUsageError,
     LockWaitRefused("99999999999999999999"),
     {"STUDENTDB_LOCK_WAIT=99999999999999999999"}},
    {{"--help"}, Answer::kHelp, "", {"STUDENTDB_LOCK_WAIT=soon"}},
    {{"export", "--format", "xml"},
     Answer::kUsageError,
     "unknown format 'xml' (csv or json)",
     {"STUDENTDB_LOCK_WAIT=soon"}},
};

// GoogleTest registers this suite under the prefix given at its instantiation, as "Cases/Usage",
// so the plain test named Usage at the end can use a different fixture.
class Usage : public testing::TestWithParam<UsageCase> {};

// Each case runs twice: on the student file in the data folder, which must
// stay as it is, and on a named pipe as the student file. Opening the pipe
// would block the program until the run times out, so a run that ends
// proves the file was not even opened.
TEST_P(Usage, AnswersOnItsStreamWithItsStatusAndLeavesTheFileAlone) {
    const UsageCase& c = GetParam();
    ProgramOnTerminal t;
    ASSERT_TRUE(t.writeStudentFile(studentFileBytes(NumberedRecords(3))));
    const std::string pipe = t.home() + "/pipe.bin";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Taken once the student file and the pipe exist, so both belong to the baseline. It starts
    // one level above the home folder, so files made beside that folder show too.
    const std::set<std::string> before = Listing(std::filesystem::path(t.home()).parent_path());

    // The empty string means that STUDENTDB_FILE is not added for that run.
    for (const std::string& studentFile : {std::string(), pipe}) {
        SCOPED_TRACE(studentFile.empty() ? "the data folder's file" : "STUDENTDB_FILE, a pipe");
        StartOptions options;
        // The placeholder becomes the pipe in both runs, so a row that names a file is watched for
        // opening even in the first.
        options.args = WithFile(c.args, pipe);
        // This assignment replaces the whole list, so it has to come before STUDENTDB_FILE is
        // appended.
        options.setEnvironment = c.environment;
        if (!studentFile.empty()) {
            options.setEnvironment.push_back("STUDENTDB_FILE=" + studentFile);
        }
        const std::optional<CommandResult> run = t.runCommand(options);
        // Ends the test here, since the checks below dereference the result.
        ASSERT_TRUE(run) << "the program did not end: it opened the student file";

        switch (c.answer) {
        case Answer::kHelp:
            EXPECT_EQ(run->status, ExitStatus::exited(0));
            // Searching backwards from position 0 can match only at 0, so this tests how the text
            // starts.
            EXPECT_EQ(run->out.rfind("Usage: studentdb", 0), 0u) << run->out;
            for (const char* word :
                 {"-f, --file=PATH", "-e, --encoding=CHARSET", "--format=FORMAT", "--replace", "-h, --help",
                  "-V, --version", "export", "import FILE",
                  "students.bin in $XDG_DATA_HOME/studentdb (or ~/.local/share/studentdb)."}) {
                EXPECT_NE(run->out.find(word), std::string::npos) << word << " is not in\n" << run->out;
            }
            EXPECT_EQ(run->err, "");
            break;
        case Answer::kVersion:
            EXPECT_EQ(run->status, ExitStatus::exited(0));
            // Compares the first line with its newline. Without any newline, npos + 1 wraps to 0,
            // the substring is empty and the check fails. STUDENTDB_VERSION has to be a string
            // literal to join its neighbours.
            EXPECT_EQ(run->out.substr(0, run->out.find('\n') + 1), "studentdb " STUDENTDB_VERSION "\n");
            EXPECT_EQ(run->err, "");
            break;
        case Answer::kUsageError:
            EXPECT_EQ(run->status, ExitStatus::exited(2));
            EXPECT_EQ(run->out, "");
            // The whole of standard error is compared, so an additional message fails the case as
            // well.
            EXPECT_EQ(run->err, "studentdb: " + c.error + "\n" + std::string(kTryHelp));
            break;
        }
        EXPECT_EQ(Listing(std::filesystem::path(t.home()).parent_path()), before);
        EXPECT_EQ(t.readStudentFile(), studentFileBytes(NumberedRecords(3)));
    }
}

// With no name generator given, tests are numbered by their position in the table, so inserting a
// row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, Usage, testing::ValuesIn(kUsageCases));

// Help and version that cannot be written are a failure, said on standard
// error.
TEST(Usage, AnAnswerThatCannotBeWrittenFails) {
    ProgramOnTerminal t;
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // On Linux /dev/full opens normally and fails each write with "no space left", so the
        // error appears only when output is really written, which for buffered output can be as
        // late as the final flush.
        StartOptions options = Wrapped("exec >/dev/full");
        // Appended, so that whatever arguments the wrapper has set stay in front.
        options.args.push_back(option);
        const std::optional<CommandResult> run = t.runCommand(options);
        ASSERT_TRUE(run);
        // Status 1 sets a failed write apart from a usage error's 2, and the message comes without
        // the hint to try --help.
        EXPECT_EQ(run->status, ExitStatus::exited(1));
        EXPECT_EQ(run->err, "studentdb: cannot write to standard output: No space left on device\n");
    }
}

}  // namespace
}  // namespace e2e
