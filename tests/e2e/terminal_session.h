// Runs a program on an 80 x 25 (or taller or shorter) pseudo-terminal and reads its screen the way a
// terminal emulator (libvterm) renders it, for end-to-end tests.
//
// Each session owns a fresh temporary folder, removed when the session ends:
//   <root>/data  is XDG_DATA_HOME, so the program's student file is
//                <root>/data/studentdb/students.bin;
//   <root>/home  is HOME and the working folder, so nothing real is touched.
// The child gets a small environment of its own (TERM=xterm, PATH, HOME,
// XDG_DATA_HOME) plus whatever StartOptions add or remove.
//
// Positions are (column, row), 1-based, column first, like gotoxy. Every wait
// polls up to a timeout and reports with a bool whether its condition came
// true; none ever asserts how long anything took. Failing tests should stream
// screen() into their message, so the failure shows what the screen held.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using Timeout = std::chrono::milliseconds;

// Generous, because test machines are noisy; only failing waits run this long.
inline constexpr Timeout kDefaultTimeout{5000};

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Position {
    int column = 0;
    int row = 0;

    bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Position& position);

// How the child ended: its exit code, or the signal that killed it.
struct ExitStatus {
    bool bySignal = false;
    int code = 0;  // exit code, or the signal number when bySignal

    static ExitStatus exited(int code) {
        return {false, code};
    }
    static ExitStatus killedBy(int signal) {
        return {true, signal};
    }

    bool operator==(const ExitStatus&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

struct StartOptions {
    std::string program;                        // empty: the built studentdb
    std::vector<std::string> args;              // argv[1...]
    std::vector<std::string> setEnvironment;    // "NAME=value", over the defaults
    std::vector<std::string> unsetEnvironment;  // names left out of the environment
    // Standard input from a pipe instead of the terminal, as when the program
    // is driven by a script; standard output and error stay on the terminal.
    bool inputFromPipe = false;
    // The terminal's height; its width is always kColumns.
    int rows = kRows;
};

// A run of the program off the terminal, to its end.
struct CommandResult {
    ExitStatus status;
    std::string out;  // standard output
    std::string err;  // standard error
};

// What the started process is blocked reading its input in, as seen through
// the terminal's settings: a whole line (canonical mode), a single key
// (canonical mode off), or either.
enum class ReadMode {
    Any,
    Line,
    Key
};

// The bytes of the file at `path`, or nothing when it cannot be read (absent, say).
std::optional<std::string> readFile(const std::string& path);

class ProgramOnTerminal {
public:
    // Makes the temporary folders; the program is not started yet, so
    // fixtures can be written first.
    ProgramOnTerminal();
    // Kills the child if it still runs, reaps it, removes the folders.
    ~ProgramOnTerminal();
    ProgramOnTerminal(const ProgramOnTerminal&) = delete;
    ProgramOnTerminal& operator=(const ProgramOnTerminal&) = delete;

    // ---- files ----
    const std::string& dataHome() const {
        return m_dataHome;
    }  // XDG_DATA_HOME
    const std::string& home() const {
        return m_home;
    }                                     // HOME and working folder
    std::string studentFilePath() const;  // <dataHome>/studentdb/students.bin
    // Creates <dataHome>/studentdb when needed and writes the file whole.
    [[nodiscard]] bool writeStudentFile(std::string_view bytes) const;
    // The file's bytes, or nothing when it cannot be read (absent, say).
    std::optional<std::string> readStudentFile() const;

    // ---- the child ----
    // Starts the program on a fresh terminal of 80 columns and options.rows
    // rows with a blank screen and
    // returns once it runs. False, with errno saying why, when the terminal
    // or the process cannot be made or the program cannot be run. May be
    // called again once the previous child has ended (same folders).
    [[nodiscard]] bool start(const StartOptions& options = {});
    pid_t pid() const {
        return m_pid;
    }

    // Runs the program to its end without a terminal (in a session of its
    // own), in the same folders and environment as start(): standard input
    // is `input`, then its end; standard output and error are kept apart.
    // Nothing when it cannot be started, or has not ended within `timeout`
    // (it is killed then). Needs no start(), and leaves a started child be.
    std::optional<CommandResult> runCommand(const StartOptions& options, std::string_view input = {},
                                            Timeout timeout = kDefaultTimeout) const;

    // Sends raw bytes as typed keys ("\r" is Enter, "\x1b" Escape), or to the
    // pipe in pipe mode. False when not all could be sent in time.
    bool type(std::string_view bytes, Timeout timeout = kDefaultTimeout);
    // Types `text` and Enter ("\r" on the terminal, "\n" on a pipe).
    bool typeLine(std::string_view text, Timeout timeout = kDefaultTimeout);
    // Types `key` once the program waits for a single key, so the key is
    // neither echoed nor held back by canonical mode. False on timeout.
    bool pressKey(std::string_view key, Timeout timeout = kDefaultTimeout);
    // Types `text` and Enter once the program waits for a line.
    bool enterLine(std::string_view text, Timeout timeout = kDefaultTimeout);
    // End of input: closes the pipe in pipe mode; on the terminal types the
    // end-of-file key (VEOF), which ends input only at the start of a line.
    bool endInput();

    // Waits until the started process itself (not a child of it) has taken
    // everything typed so far and is blocked reading its standard input or
    // the terminal, with the terminal in the given mode (the mode is not
    // checked in pipe mode). Where the kernel
    // does not show what a process waits in, waits for quiet output instead.
    bool waitForRead(ReadMode mode = ReadMode::Any, Timeout timeout = kDefaultTimeout);

    // Makes the terminal `rows` rows tall, as when its window is resized:
    // the emulator's screen too, and the program gets SIGWINCH. False when
    // there is no terminal or it refuses the size.
    bool resize(int rows);

    // Sends a signal to the child. False when it has already been reaped.
    bool sendSignal(int signal);
    // Closes the terminal's master side, as when the terminal window closes:
    // the child gets SIGHUP. The screen keeps what it last showed.
    void hangUp();
    // Waits for the child to end, reading its output meanwhile so it never
    // blocks on a full terminal. Nothing on timeout.
    std::optional<ExitStatus> waitForExit(Timeout timeout = kDefaultTimeout);

    // ---- output and screen ----
    // Feeds whatever the program has written to the emulator, waiting up to
    // `wait` for the first byte. True when anything was read.
    bool pump(Timeout wait = Timeout{0});
    // Waits until `condition` holds, pumping output; checks it once more and
    // gives up early when no output can come any more.
    bool waitFor(const std::function<bool()>& condition, Timeout timeout = kDefaultTimeout);
    // Waits until `text` stands at (column, row), cell by cell.
    bool waitForText(int column, int row, std::string_view text, Timeout timeout = kDefaultTimeout);
    bool waitForCursor(int column, int row, Timeout timeout = kDefaultTimeout);
    // Waits until the program has written nothing for `quiet`.
    bool waitForQuiet(Timeout quiet = Timeout{200}, Timeout timeout = kDefaultTimeout);

    // A row's 80 cells as UTF-8, a blank cell being " ".
    std::string row(int row) const;
    std::string rowTrimmed(int row) const;  // without trailing blanks
    // `length` cells from (column, row), stopping at the row's end.
    std::string cells(int column, int row, int length) const;
    Position cursor() const;
    // The terminal's height in rows, as the last start() or resize() made it.
    int rows() const {
        return m_rows;
    }
    // All rows, numbered, under a column ruler, and the cursor position.
    std::string screen() const;
    // Every byte read from the terminal so far (the program's output and the
    // terminal's echo), for checks on the raw escape sequences.
    const std::string& output() const {
        return m_output;
    }

    // ---- terminal settings ----
    // The terminal's settings now, as the program set them (on Linux the
    // master side reports the slave's settings). Nothing once hung up.
    std::optional<termios> terminalSettings() const;
    // The process group in the terminal's foreground (on Linux the master
    // side reports the slave's): the started program's own, or a job's that
    // a shell started. Nothing once hung up.
    std::optional<pid_t> foregroundGroup() const;
    // The settings the terminal had when the program started.
    const termios& initialTerminalSettings() const {
        return m_initialSettings;
    }
    // True when the modes and control characters are what they were at start.
    bool terminalAsStarted() const;

private:
    void killAndReap();
    void closeTerminal();
    void feed(const char* bytes, std::size_t length);
    bool writeAll(int fd, std::string_view bytes, Timeout timeout);
    bool reap(int options);
    // Nothing when the kernel does not show what the process waits in.
    std::optional<bool> blockedReadingInput() const;
    bool readModeFits(ReadMode mode) const;
    // True once the process has taken everything typed so far.
    bool inputTaken() const;
    std::string cellText(int column, int row) const;

    std::string m_root;
    std::string m_dataHome;
    std::string m_home;

    pid_t m_pid = -1;
    std::optional<ExitStatus> m_exitStatus;
    int m_master = -1;
    int m_inputPipe = -1;  // write end, in pipe mode
    bool m_pipeMode = false;
    bool m_outputEnded = false;
    struct FileId {
        dev_t device;
        ino_t inode;
    };
    std::vector<FileId> m_inputFiles;  // the terminal, and the pipe in pipe mode
    std::string m_slavePath;           // the terminal's device, as the child sees it
    termios m_initialSettings{};

    int m_rows = kRows;
    VTerm* m_vterm = nullptr;
    VTermScreen* m_screen = nullptr;
    std::string m_output;
};

// Why waitForRead cannot see, on this machine, when a program waits for
// its input (it reads /proc/PID/syscall of the child, which a kernel may
// lack or keep from it); nothing when it can. A child blocked in a read is
// the probe.
std::optional<std::string> inputWaitsUnseen();

}  // namespace e2e
