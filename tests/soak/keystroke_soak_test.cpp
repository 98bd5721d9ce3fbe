// Keystroke soak: the real program on a terminal, fed seeded random sequences
// of menu choices, numbers, words, over-long lines, binary bytes, escape
// sequences, Enter, Ctrl-D and hang-ups, typed ahead or once it waits, from
// random small student files. Whenever the program ends, it must have ended
// with status 0 (after a hang-up too), with the terminal as it found it
// unless it was hung up on; at the end of a run a program still running must
// come back to a read and can be led out of its menu. The student file must
// always be whole records that load, with no temporary file beside it. When
// the program ends within a run, it is started again on the same file for
// the rest of the run.
//
// A failure names its seed; the same inputs again, in that one run:
//   STUDENTDB_SOAK_SEED=<seed> <build>/tests/soak_tests --gtest_filter='*KeystrokeSoak*/0'
// More runs per shard: STUDENTDB_SOAK_RUNS=<n>.
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_waits.h"
#include "sanitizer_options.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

constexpr int kShards = 10;
constexpr int kRunsPerShard = 20;
constexpr int kInputsPerRun = 200;
// Random input ends the program soon and often (any word where the menu
// wants a number), and every start of a sanitized program is costly, so a
// wild run (see InputMaker) stops early once its program has ended this
// many times.
constexpr int kSessionsPerWildRun = 8;

// The bytes the terminal driver acts on itself rather than pass them to the
// program: Ctrl-C, Ctrl-\ and Ctrl-Z signal it (ending it by design), and
// Ctrl-S stops its output until a Ctrl-Q. None is input the program sees, so
// none is typed. The test checks that the terminal uses these defaults.
constexpr unsigned char kDriverKeys[] = {0x03, 0x1c, 0x1a, 0x13, 0x11};
constexpr int kDriverKeySlots[] = {VINTR, VQUIT, VSUSP, VSTOP, VSTART};

bool IsDriverKey(unsigned char byte) {
    return std::find(std::begin(kDriverKeys), std::end(kDriverKeys), byte) != std::end(kDriverKeys);
}

// ---- random inputs ----

enum class Action {
    Type,
    HangUp
};

struct Input {
    Action action = Action::Type;
    std::string bytes;
    bool waitForRead = false;  // typed once the program waits, not ahead
};

// Where the program waits, when a calm run has looked.
enum class At {
    Unknown,
    Menu,
    Number,
    Line,
    Key
};

class InputMaker {
public:
    // Wild runs type mostly ahead, blind to where the program is. Calm runs
    // wait before every input and mostly give what is asked there: menu
    // choices at the menu, numbers where one is read, keys at a key read.
    // Random input ends the program soon (any word where the menu wants a
    // number), so calm runs are the ones that go deep, and that mostly end
    // with the program still running.
    explicit InputMaker(uint64_t seed) : m_random(seed), m_calm(Chance(25)) {}

    bool Calm() const {
        return m_calm;
    }
    int Below(int n) {
        return std::uniform_int_distribution<int>(0, n - 1)(m_random);
    }
    bool Chance(int percent) {
        return Below(100) < percent;
    }

    Input Next(At at = At::Unknown) {
        Input input;
        input.waitForRead = !m_calm && Chance(15);
        if (at == At::Menu && Chance(95)) {
            input.bytes = std::string(1, "12341234123"[Below(11)]) + "\r";
            return input;
        }
        if (at == At::Number && Chance(90)) {
            input.bytes = Number() + "\r";
            return input;
        }
        if (at == At::Key && Chance(85)) {
            input.bytes = Chance(80) ? Key() : Escape();
            return input;
        }
        const int roll = Below(100);
        if (roll < 22) {
            input.bytes = MenuChoice() + "\r";
        } else if (roll < 32) {
            // A whole form, as a user fills it in.
            input.bytes = Word(1 + Below(20)) + "\r" + Number() + "\r" + Word(1 + Below(20)) + "\r";
        } else if (roll < 42) {
            input.bytes = Number() + "\r";
        } else if (roll < 52) {
            input.bytes = Word(1 + Below(70)) + "\r";
        } else if (roll < 55) {
            input.bytes = Word(1 + Below(10)) + " " + Word(1 + Below(10)) + "\r";
        } else if (roll < 57) {
            // Thousands of bytes; now and then more than the terminal keeps
            // of one line (4095), which it then cuts.
            input.bytes = Word(Chance(15) ? 4000 + Below(4000) : 1000 + Below(2500)) + "\r";
        } else if (roll < 63) {
            input.bytes = Binary(1 + Below(12));
            if (Chance(50)) {
                input.bytes += "\r";
            }
        } else if (roll < 74) {
            input.bytes = Escape();
            if (Chance(30)) {
                input.bytes += Escape();
            }
        } else if (roll < 82) {
            input.bytes = "\r";
        } else if (roll < 84) {
            input.bytes = "\x04";  // Ctrl-D: the end of input at the start of a line
        } else if (roll < 99) {
            input.bytes = Key();
        } else {
            input.action = Action::HangUp;
        }
        return input;
    }

    // A student file to start from, or nothing: a few records, sometimes
    // nearly the full table, sometimes damaged texts and a part record.
    std::optional<std::string> StartFile() {
        if (!Chance(40)) {
            return std::nullopt;
        }
        const int count = Chance(10) ? 97 + Below(4) : Below(6);
        std::string bytes;
        for (int i = 0; i < count; ++i) {
            std::string record =
                studentRecordBytes({Word(Below(64)), static_cast<int32_t>(m_random()), Word(Below(64))});
            if (Chance(10)) {
                record.replace(0, kTextFieldSize, Binary(kTextFieldSize, true));
            }
            if (Chance(10)) {
                record.replace(68, kTextFieldSize, Binary(kTextFieldSize, true));
            }
            bytes += record;
        }
        if (Chance(20)) {
            bytes += Binary(1 + Below(kRecordSize - 1), true);
        }
        return bytes;
    }

private:
    std::string MenuChoice() {
        static const char* const kChoices[] = {"1", "1", "1", "2", "2", "3", "4", "4", "5", "0"};
        return kChoices[Below(std::size(kChoices))];
    }

    std::string Key() {
        static const char* const kKeys[] = {"y", "Y", "y", "n", "N", "q", " ", "\t", "1", "5"};
        return kKeys[Below(std::size(kKeys))];
    }

    std::string Number() {
        static const char* const kForms[] = {"0x1F", "017",   "-1",     "+5",    "99999999999", "0x",
                                             "-",    "32767", "-32768", "65536", "08",          "0xFFFFFFFF"};
        if (Chance(50)) {
            return std::to_string(Below(130));
        }
        if (Chance(30)) {
            return std::to_string(1 + Below(6));  // a serial number, often valid
        }
        return kForms[Below(std::size(kForms))];
    }

    std::string Word(int length) {
        static const char* const kPieces[] = {"a", "b", "Z", "q", "x",    "7", "_",    "-",
                                              ".", "é", "ß", "€", "日本", "😀", "\xc3", "\x80"};
        std::string word;
        while (static_cast<int>(word.size()) < length) {
            word += kPieces[Below(std::size(kPieces))];
        }
        return word;
    }

    // Random bytes; in typed input without the driver's keys, in a file
    // without NULs (so a text field has no end).
    std::string Binary(int length, bool forFile = false) {
        std::string bytes;
        while (static_cast<int>(bytes.size()) < length) {
            const auto byte = static_cast<unsigned char>(Below(256));
            if (forFile ? byte == 0 : IsDriverKey(byte)) {
                continue;
            }
            bytes += static_cast<char>(byte);
        }
        return bytes;
    }

    std::string Escape() {
        static const char* const kSequences[] = {"\x1b[A",  "\x1b[B",    "\x1b[C",   "\x1b[D",    "\x1bOP",
                                                 "\x1bOQ",  "\x1bOR",    "\x1bOS",   "\x1b[15~",  "\x1b[24~",
                                                 "\x1b[[A", "\x1b[1;5C", "\x1b[3~",  "\x1b[200~", "\x1bx",
                                                 "\x1b",    "\x1b",      "\x1b\x1b", "\x1b[",     "\x1bO"};
        return kSequences[Below(std::size(kSequences))];
    }

    std::mt19937_64 m_random;
    bool m_calm;
};

// ---- checks ----

std::string Shown(std::string_view bytes) {
    std::ostringstream out;
    out << '"';
    for (std::size_t i = 0; i < bytes.size() && i < 40; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out << c;
        } else {
            static const char kHex[] = "0123456789abcdef";
            out << "\\x" << kHex[c >> 4] << kHex[c & 15];
        }
    }
    out << '"';
    if (bytes.size() > 40) {
        out << "... (" << bytes.size() << " bytes)";
    }
    return out.str();
}

bool HasNul(std::string_view field) {
    return field.find('\0') != std::string_view::npos;
}

// The file is as the session found it, or whole records of which every one
// the program wrote (one not found byte for byte in the file before) ends
// both texts with a NUL; and nothing but the file is in its folder.
testing::AssertionResult FileIsWhole(const ProgramOnTerminal& t, const std::optional<std::string>& before) {
    if (const std::vector<std::string> left = LeftoversIn(t); !left.empty()) {
        return testing::AssertionFailure() << "left in the folder: " << testing::PrintToString(left);
    }
    const std::optional<std::string> now = t.readStudentFile();
    if (now == before) {
        return testing::AssertionSuccess();
    }
    if (!now) {
        return testing::AssertionFailure() << "the student file is gone";
    }
    if (now->size() % kRecordSize != 0 || now->size() > 100 * kRecordSize) {
        return testing::AssertionFailure() << "the student file has " << now->size() << " bytes";
    }
    std::set<std::string, std::less<>> old;
    for (std::size_t at = 0; before && at + kRecordSize <= before->size(); at += kRecordSize) {
        old.insert(before->substr(at, kRecordSize));
    }
    for (std::size_t at = 0; at < now->size(); at += kRecordSize) {
        const std::string_view record = std::string_view(*now).substr(at, kRecordSize);
        if (old.count(record) == 0 &&
            (!HasNul(record.substr(0, kTextFieldSize)) || !HasNul(record.substr(68, kTextFieldSize)))) {
            return testing::AssertionFailure()
                   << "record " << at / kRecordSize + 1 << " has a text without its NUL: " << Shown(record);
        }
    }
    return testing::AssertionSuccess();
}

// ---- one run ----

class SoakRun {
public:
    explicit SoakRun(uint64_t seed) : m_seed(seed), m_maker(seed) {}

    testing::AssertionResult Go() {
        if (const std::optional<std::string> file = m_maker.StartFile()) {
            if (!m_t.writeStudentFile(*file)) {
                return Fail() << "cannot write the start file";
            }
        }
        if (testing::AssertionResult started = Start(); !started) {
            return started;
        }
        for (int i = 0; i < kInputsPerRun; ++i) {
            if (!m_running && !m_maker.Calm() && m_sessions == kSessionsPerWildRun) {
                break;
            }
            if (testing::AssertionResult ok = m_maker.Calm() ? FeedWhereAsked() : Feed(m_maker.Next()); !ok) {
                return ok;
            }
        }
        return LeadOut();
    }

private:
    testing::AssertionResult Fail() {
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "seed " << m_seed << " (replay: STUDENTDB_SOAK_SEED=" << m_seed << ")\n";
        failure << "last inputs:";
        for (const std::string& line : m_log) {
            failure << "\n  " << line;
        }
        failure << "\n" << m_t.screen() << "\n";
        return failure;
    }

    void Log(std::string line) {
        m_log.push_back(std::move(line));
        if (m_log.size() > 30) {
            m_log.pop_front();
        }
    }

    testing::AssertionResult Start() {
        m_before = m_t.readStudentFile();
        if (!m_t.start(ForHangUps())) {
            return Fail() << "cannot start the program";
        }
        const termios& settings = m_t.initialTerminalSettings();
        for (std::size_t i = 0; i < std::size(kDriverKeys); ++i) {
            if (settings.c_cc[kDriverKeySlots[i]] != kDriverKeys[i]) {
                return Fail() << "the terminal's driver keys are not the defaults this test avoids";
            }
        }
        m_running = true;
        ++m_sessions;
        Log("-- started");
        // Typing starts once the program waits for its first choice: a
        // hang-up before it has even set up would end it by SIGHUP's default
        // action, which no program can prevent.
        if (!m_t.waitForRead()) {
            return Fail() << "the program does not come to its first read";
        }
        return testing::AssertionSuccess();
    }

    // After the program ended: its status, the terminal, the file.
    testing::AssertionResult Ended(const std::optional<ExitStatus>& status, bool hungUp) {
        m_running = false;
        if (!status) {
            return Fail() << "the program did not end";
        }
        if (*status != ExitStatus::exited(0)) {
            return Fail() << "the program " << *status;
        }
        if (!hungUp && !m_t.terminalAsStarted()) {
            return Fail() << "the terminal was not restored";
        }
        if (testing::AssertionResult whole = FileIsWhole(m_t, m_before); !whole) {
            return Fail() << whole.message();
        }
        Log(hungUp ? "-- ended after the hang-up" : "-- ended");
        return testing::AssertionSuccess();
    }

    testing::AssertionResult Feed(const Input& input) {
        if (!m_running) {
            if (testing::AssertionResult started = Start(); !started) {
                return started;
            }
        }
        if (const std::optional<ExitStatus> status = m_t.waitForExit(Timeout{0})) {
            return Ended(status, false);  // the input is dropped; the next one starts anew
        }
        if (input.action == Action::HangUp) {
            Log("hang up");
            m_t.hangUp();
            return Ended(m_t.waitForExit(), true);
        }
        Log((input.waitForRead ? "wait, type " : "type ") + Shown(input.bytes));
        if (input.waitForRead && !m_t.waitForRead()) {
            if (const std::optional<ExitStatus> status = m_t.waitForExit(Timeout{100})) {
                return Ended(status, false);
            }
            return Fail() << "the program does not come back to a read";
        }
        if (!m_t.type(input.bytes)) {
            if (const std::optional<ExitStatus> status = m_t.waitForExit()) {
                return Ended(status, false);
            }
            return Fail() << "the program does not take its input";
        }
        return testing::AssertionSuccess();
    }

    // Waits for the program's next read, then types what fits there, mostly.
    testing::AssertionResult FeedWhereAsked() {
        if (!m_running) {
            if (testing::AssertionResult started = Start(); !started) {
                return started;
            }
        }
        if (!m_t.waitForRead()) {
            if (const std::optional<ExitStatus> status = m_t.waitForExit(Timeout{100})) {
                return Ended(status, false);
            }
            return Fail() << "the program does not come back to a read";
        }
        return Feed(m_maker.Next(Where()));
    }

    At Where() const {
        const std::optional<termios> settings = m_t.terminalSettings();
        if (!settings) {
            return At::Unknown;
        }
        if ((settings->c_lflag & ICANON) == 0) {
            return At::Key;
        }
        const Position cursor = m_t.cursor();
        if (m_t.cells(10, 13, static_cast<int>(kMenuPrompt.size())) == kMenuPrompt &&
            cursor == Position{10 + static_cast<int>(kMenuPrompt.size()), 13}) {
            return At::Menu;
        }
        const bool age = cursor == Position{17, 7} && m_t.cells(10, 7, 5) == "Age: ";
        const bool serial = m_t.row(cursor.row).find("serial number you want to") != std::string::npos;
        return age || serial ? At::Number : At::Line;
    }

    // The run is over: a program still running must come back to a read
    // and, answered "n" at key reads and "5" at line reads, leave its menu.
    // A serial number begun at a list's pause is read key by key, up to
    // Enter.
    testing::AssertionResult LeadOut() {
        if (!m_running) {
            return testing::AssertionSuccess();
        }
        for (int step = 0; step < 100; ++step) {
            if (!m_t.waitForRead()) {
                break;
            }
            const std::optional<termios> settings = m_t.terminalSettings();
            const bool keyRead = settings && (settings->c_lflag & ICANON) == 0;
            const bool keyLine =
                keyRead && m_t.row(m_t.cursor().row).find("serial number you want to") != std::string::npos;
            const char* answer = keyLine ? "\r" : keyRead ? "n" : "5\r";
            Log(std::string("lead out: ") + Shown(answer));
            if (!m_t.type(answer)) {
                break;
            }
        }
        return Ended(m_t.waitForExit(), false);
    }

    const uint64_t m_seed;
    InputMaker m_maker;
    ProgramOnTerminal m_t;
    bool m_running = false;
    int m_sessions = 0;
    std::optional<std::string> m_before;  // the file as the session started
    std::deque<std::string> m_log;
};

std::optional<uint64_t> EnvNumber(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::strtoull(value, nullptr, 10);
}

class KeystrokeSoak : public testing::TestWithParam<int> {};

TEST_P(KeystrokeSoak, EveryRunEndsWellOrStillAnswersAndTheFileStaysWhole) {
    std::vector<uint64_t> seeds;
    if (const std::optional<uint64_t> seed = EnvNumber("STUDENTDB_SOAK_SEED")) {
        seeds.push_back(*seed);
    } else {
        const uint64_t runs = EnvNumber("STUDENTDB_SOAK_RUNS").value_or(kRunsPerShard);
        for (uint64_t i = 0; i < runs; ++i) {
            seeds.push_back(static_cast<uint64_t>(GetParam()) * runs + i + 1);
        }
    }
    for (uint64_t seed : seeds) {
        SoakRun run(seed);
        ASSERT_TRUE(run.Go());
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, KeystrokeSoak, testing::Range(0, kShards));

}  // namespace
}  // namespace e2e
