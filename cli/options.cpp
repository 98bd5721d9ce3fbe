#include "cli/options.h"

#include <getopt.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/fits.h"
#include "io/report.h"

namespace {

// Long options without a short form get codes above any character.
enum : int {
    kFormatOption = 256,
    kReplaceOption,
    kBomOption,
    kDelimiterOption
};

// The leading "-" hands every operand back in order, as the argument of
// option 1, whatever POSIXLY_CORRECT says, so that options after the
// subcommand are read too. The ":" reports a missing value apart from an
// unknown option.
constexpr char kShortOptions[] = "-:f:e:hV";

const option kLongOptions[] = {
    {"file", required_argument, nullptr, 'f'},
    {"encoding", required_argument, nullptr, 'e'},
    {"format", required_argument, nullptr, kFormatOption},
    {"replace", no_argument, nullptr, kReplaceOption},
    {"bom", no_argument, nullptr, kBomOption},
    {"delimiter", required_argument, nullptr, kDelimiterOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// How the option with code `code` was written: "--file" when the word that
// named it was long, else "-f".
void WriteOptionName(char* out, size_t outSize, int code, const char* word) {
    if (strncmp(word, "--", 2) == 0) {
        for (const option* o = kLongOptions; o->name; ++o) {
            if (o->val == code) {
                // A name longer than `out` is cut, which only shortens the message.
                (void)snprintf(out, outSize, "--%s", o->name);
                return;
            }
        }
    }
    (void)snprintf(out, outSize, "-%c", code);
}

// Names the long options that the prefix in `word` ("--fo" or "--fo=x")
// could stand for, when there are two or more; else leaves `out` empty.
void ListCandidates(char* out, size_t outSize, const char* word) {
    const char* name = word + 2;
    const size_t length = strcspn(name, "=");
    out[0] = '\0';
    int count = 0;
    size_t used = 0;
    for (const option* o = kLongOptions; o->name; ++o) {
        if (strncmp(o->name, name, length) != 0) {
            continue;
        }
        const int n = snprintf(out + used, outSize - used, "%s--%s", count ? ", " : "", o->name);
        if (io::Fits(n, outSize - used)) {
            used += static_cast<size_t>(n);
        }
        ++count;
    }
    if (count < 2) {
        out[0] = '\0';
    }
}

// getopt_long returned '?': an unknown option, an ambiguous prefix, or a
// value given to an option that takes none. `word` is the argument it was
// reading.
void ReportBadOption(const char* word) {
    const bool isLong = strncmp(word, "--", 2) == 0;
    if (isLong && optopt != 0) {
        char name[32];
        WriteOptionName(name, sizeof name, optopt, word);
        ReportUsageError("option '%s' takes no value", name);
        return;
    }
    if (!isLong) {
        ReportUsageError("unknown option '-%c'", optopt);
        return;
    }
    const int nameLength = static_cast<int>(strcspn(word, "="));
    char candidates[128];
    ListCandidates(candidates, sizeof candidates, word);
    if (candidates[0]) {
        ReportUsageError("option '%.*s' is ambiguous (%s)", nameLength, word, candidates);
    } else {
        ReportUsageError("unknown option '%.*s'", nameLength, word);
    }
}

bool ParseFormat(const char* name, CExportFormat& format) {
    if (strcmp(name, "csv") == 0) {
        format = CExportFormat::kCsv;
    } else if (strcmp(name, "json") == 0) {
        format = CExportFormat::kJson;
    } else {
        ReportUsageError("unknown format '%s' (csv or json)", name);
        return false;
    }
    return true;
}

// A separator by its name: a tab as "tab", which needs no quotes in a
// shell.
bool ParseDelimiter(const char* name, char& separator) {
    const struct {
        const char* name;
        char separator;
    } kNames[] = {{",", ','}, {";", ';'}, {"tab", '\t'}};
    for (const auto& known : kNames) {
        if (strcmp(name, known.name) == 0) {
            separator = known.separator;
            return true;
        }
    }
    ReportUsageError("unknown delimiter '%s' (',', ';' or 'tab')", name);
    return false;
}

// The options given that only export takes, and those of them that only its
// CSV takes: the last of each, by its long name; nullptr for none.
struct CExportOnly {
    const char* any = nullptr;
    const char* csv = nullptr;
};

// The operands: the subcommand and its arguments. Only the first few are
// kept; the count tells of the rest.
struct COperands {
    static constexpr int kKept = 3;
    const char* words[kKept] = {};
    int count = 0;

    void Add(const char* word) {
        if (count < kKept) {
            words[count] = word;
        }
        ++count;
    }
};

// The command that `name` names, and how many arguments it takes; false
// when it names none.
bool FindCommand(const char* name, CCommand* command, int* arguments) {
    if (strcmp(name, "export") == 0) {
        *command = CCommand::kExport;
        *arguments = 0;
    } else if (strcmp(name, "import") == 0) {
        *command = CCommand::kImport;
        *arguments = 1;
    } else {
        return false;
    }
    return true;
}

// False, after the message, when there are more operands than `taken`.
bool TakesAll(const COperands& operands, int taken) {
    if (operands.count > taken) {
        ReportUsageError("unexpected argument '%s'", operands.words[taken]);
        return false;
    }
    return true;
}

// --help and --version answer beside a command and its arguments, as a
// user asks for help on the line that failed, but any operand past those
// is extra, as on every other command line.
bool CheckInfoOperands(const COperands& operands) {
    CCommand command = CCommand::kMenu;
    int arguments = 0;
    const bool named = operands.count > 0 && FindCommand(operands.words[0], &command, &arguments);
    return TakesAll(operands, named ? 1 + arguments : 0);
}

// The subcommand and its arguments, checked against the options that only
// one subcommand takes.
bool ParseCommand(const COperands& operands, const CExportOnly& exportOnly, COptions& options) {
    const char* name = operands.count > 0 ? operands.words[0] : nullptr;
    int arguments = 0;
    if (name == nullptr) {
        options.command = CCommand::kMenu;
    } else if (!FindCommand(name, &options.command, &arguments)) {
        ReportUsageError("unknown command '%s'", name);
        return false;
    }
    if (options.command == CCommand::kImport && operands.count < 2) {
        ReportUsageError("import needs a FILE to read ('-' for standard input)");
        return false;
    }
    if (!TakesAll(operands, 1 + arguments)) {
        return false;
    }
    if (options.command == CCommand::kImport) {
        options.importFile = operands.words[1];
    }
    if (exportOnly.any && options.command != CCommand::kExport) {
        ReportUsageError("option '%s' is for export only", exportOnly.any);
        return false;
    }
    if (exportOnly.csv && options.format != CExportFormat::kCsv) {
        ReportUsageError("option '%s' is for CSV only", exportOnly.csv);
        return false;
    }
    if (options.replace && options.command != CCommand::kImport) {
        ReportUsageError("option '--replace' is for import only");
        return false;
    }
    return true;
}

// The wait for another program's lock that STUDENTDB_LOCK_WAIT sets: the
// default when it is unset or empty, as STUDENTDB_FILE is taken; a value
// that is not a whole number of seconds in range is a usage error, since a
// wait the user did not ask for is worse than no start.
bool ReadLockWait(std::chrono::seconds& wait) {
    constexpr long kMostSeconds = 3600;
    const char* value = getenv("STUDENTDB_LOCK_WAIT");
    if (value == nullptr || value[0] == '\0') {
        return true;
    }
    long seconds = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || seconds > kMostSeconds) {
            seconds = kMostSeconds + 1;
            break;
        }
        seconds = seconds * 10 + (*c - '0');
    }
    if (seconds > kMostSeconds) {
        ReportUsageError("STUDENTDB_LOCK_WAIT is '%s', not a whole number of seconds from 0 to %ld", value,
                         kMostSeconds);
        return false;
    }
    wait = std::chrono::seconds{seconds};
    return true;
}

}  // namespace

// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style front to vfprintf; the compiler checks its formats.
void ReportUsageError(const char* format, ...) {
    char message[512];  // a longer message is cut, which only loses words
    va_list arguments;
    va_start(arguments, format);
    (void)vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    ReportFailure(stderr, "%s\nTry 'studentdb --help' for more information.", message);
}

bool ParseOptions(int argc, char* argv[], COptions& options) {
    options = COptions();
    COperands operands;
    CExportOnly exportOnly;
    CCommand infoCommand = CCommand::kMenu;  // the first of --help and --version, if any
    opterr = 0;
    optind = 0;  // starts afresh, so a second parse reads its own argv
    for (;;) {
        const int code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
        if (code == -1) {
            break;
        }
        switch (code) {
        case 1:
            operands.Add(optarg);
            break;
        case 'f':
            if (optarg[0] == '\0') {
                ReportUsageError("the student file's name is empty");
                return false;
            }
            options.studentFile = optarg;
            break;
        case 'e':
            options.encoding = optarg;
            break;
        case kFormatOption:
            if (!ParseFormat(optarg, options.format)) {
                return false;
            }
            exportOnly.any = "--format";
            break;
        case kReplaceOption:
            options.replace = true;
            break;
        case kBomOption:
            options.csv.byteOrderMark = true;
            exportOnly.any = exportOnly.csv = "--bom";
            break;
        case kDelimiterOption:
            if (!ParseDelimiter(optarg, options.csv.separator)) {
                return false;
            }
            exportOnly.any = exportOnly.csv = "--delimiter";
            break;
        case 'h':
        case 'V':
            if (infoCommand == CCommand::kMenu) {
                infoCommand = code == 'h' ? CCommand::kHelp : CCommand::kVersion;
            }
            break;
        case ':': {
            char name[32];
            WriteOptionName(name, sizeof name, optopt, argv[optind - 1]);
            ReportUsageError("option '%s' needs a value", name);
            return false;
        }
        default:
            ReportBadOption(argv[optind - 1]);
            return false;
        }
    }
    for (int i = optind; i < argc; ++i) {  // behind "--"
        operands.Add(argv[i]);
    }
    if (infoCommand != CCommand::kMenu) {
        options.command = infoCommand;
        return CheckInfoOperands(operands);
    }
    if (options.studentFile == nullptr) {
        const char* fromEnvironment = getenv("STUDENTDB_FILE");
        options.studentFile = fromEnvironment && fromEnvironment[0] ? fromEnvironment : nullptr;
    }
    if (!ReadLockWait(options.lockWait)) {
        return false;
    }
    return ParseCommand(operands, exportOnly, options);
}
