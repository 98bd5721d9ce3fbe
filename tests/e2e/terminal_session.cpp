/*
 * Runs a program on a pseudo-terminal of its own and plays the user in front of it. Output travels
 * from the master side through pump and feed into a libvterm screen, which the cell, row and
 * cursor methods read, so the screen is only as new as the last pump. Input goes the other way
 * through writeAll, to the terminal or to a pipe, and the waiting methods use /proc to tell when
 * the program is ready for it. start must succeed before anything can be typed or seen. runCommand
 * stands apart: it runs a program on plain pipes and leaves the terminal's state alone.
 */
#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <tuple>

#ifndef STUDENTDB_PROGRAM
#error "STUDENTDB_PROGRAM must name the built program"
#endif

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Short enough that a wait notices a condition soon, long enough not to spin.
constexpr Timeout kPollSlice{10};

// poll takes an int and waits without limit on a negative one, so a negative wait becomes 0 and a
// huge one is cut to 1000000 before the cast.
int pollMilliseconds(Timeout wait) {
    return static_cast<int>(std::clamp<Timeout::rep>(wait.count(), 0, 1000 * 1000));
}

// Once the deadline has passed this is 0, not negative, so callers can hand the result on as a
// wait.
Timeout remaining(Clock::time_point deadline) {
    return std::max(Timeout{0}, std::chrono::duration_cast<Timeout>(deadline - Clock::now()));
}

// Picks the length by the size of the code and spreads its bits, six to each trailing byte. The
// euro sign, 0x20AC, takes three bytes: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, which is E2 82 AC.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // For 0xE9 the upper bits are 3 and the lower six 0x29, which gives C3 A9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// An entry without '=' is a name as a whole: find then gives npos, and substr takes everything.
std::string nameOf(const std::string& assignment) {
    return assignment.substr(0, assignment.find('='));
}

// Builds the environment from nothing, so that of the test run's own variables only PATH reaches
// the program. Settings are applied before removals: a name in both lists ends up absent.
std::vector<std::string> childEnvironment(const StartOptions& options, const std::string& home,
                                          const std::string& dataHome) {
    const char* path = std::getenv("PATH");
    std::vector<std::string> environment = {
        "TERM=xterm",
        "HOME=" + home,
        "XDG_DATA_HOME=" + dataHome,
        std::string("PATH=") + (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"),
    };
    // The old entry goes before the new one is added, so a name stands in the list once. A test
    // can replace HOME or TERM this way, and of two settings for one name the later wins.
    for (const std::string& assignment : options.setEnvironment) {
        std::erase_if(environment, [&](const std::string& e) { return nameOf(e) == nameOf(assignment); });
        environment.push_back(assignment);
    }
    for (const std::string& name : options.unsetEnvironment) {
        std::erase_if(environment, [&](const std::string& e) { return nameOf(e) == name; });
    }
    return environment;
}

// The pointers lead into the strings' own buffers. They hold only as long as the vector is neither
// resized nor destroyed and no string in it changes.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    // execve finds the end of both lists by a null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

// The program's argv and environment, as exec takes them.
struct ChildCommand {
    // The strings must be complete before pointersTo runs, since a later insert could move them
    // and leave argv pointing at freed memory. The program's path becomes argv[0], which is also
    // the path the children give to execve, so PATH is not searched for it.
    ChildCommand(const StartOptions& options, const std::string& home, const std::string& dataHome)
        : argvStrings{options.program.empty() ? std::string(STUDENTDB_PROGRAM) : options.program},
          envStrings(childEnvironment(options, home, dataHome)) {
        argvStrings.insert(argvStrings.end(), options.args.begin(), options.args.end());
        argv = pointersTo(argvStrings);
        envp = pointersTo(envStrings);
    }
    // A copy's argv and envp would still point into the strings of the object it was copied from.
    ChildCommand(const ChildCommand&) = delete;
    ChildCommand& operator=(const ChildCommand&) = delete;

    std::vector<std::string> argvStrings;
    std::vector<std::string> envStrings;
    std::vector<char*> argv;  // pointers into the strings above
    std::vector<char*> envp;
};

// The test process writes to pipes whose reader may have ended; that must
// show as a failed write, not kill the test run.
void ignoreBrokenPipes() {
    // A static's initializer runs once, so the disposition is set on the first call and later
    // calls cost nothing. It holds for the whole test process.
    static const bool ignored = [] {
        signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

// Dispositions and masks survive exec: the program is given the defaults.
// The children below make only async-signal-safe calls between fork and
// exec.
void defaultSignals() {
    // The parent ignores SIGPIPE since ignoreBrokenPipes, and the fork has inherited that. Without
    // this line the program would see failed writes where it would normally be killed.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Tells the parent through `report` (closed on exec) why the program could
// not be started: the errno value.
[[noreturn]] void reportExecFailure(int report) {
    // Saved first, because the write may change errno.
    const int error = errno;
    (void)!write(report, &error, sizeof error);
    // _exit, not exit: the child holds copies of the parent's stdio buffers and exit handlers,
    // which must not be flushed or run a second time.
    _exit(127);
}

// Runs in the child of start between fork and exec.
[[noreturn]] void execChild(int slave, int master, int pipeRead, int report, const char* workingFolder,
                            char* const argv[], char* const envp[]) {
    close(master);
    defaultSignals();
    // login_tty starts a new session, makes the slave its controlling terminal and puts it on
    // descriptors 0, 1 and 2. The pipe can therefore take over standard input only afterwards. The
    // copy dup2 makes stays open across exec, though pipeRead itself is closed by it.
    if (login_tty(slave) == 0 && (pipeRead < 0 || dup2(pipeRead, STDIN_FILENO) >= 0) &&
        chdir(workingFolder) == 0) {
        // Returns only on failure, so reaching the report below means that this call or one of the
        // steps before it failed, with errno telling why.
        execve(argv[0], argv, envp);
    }
    reportExecFailure(report);
}

// Runs in the child of runCommand between fork and exec.
[[noreturn]] void execCommand(const int (&in)[2], const int (&out)[2], const int (&err)[2], int report,
                              const char* workingFolder, char* const argv[], char* const envp[]) {
    defaultSignals();
    // The new session has no controlling terminal, so the command cannot reach the one the tests
    // were started from. The copies made by dup2 lack the close-on-exec flag of the pipe ends and
    // so outlive the exec.
    if (setsid() >= 0 && dup2(in[0], STDIN_FILENO) >= 0 && dup2(out[1], STDOUT_FILENO) >= 0 &&
        dup2(err[1], STDERR_FILENO) >= 0 && chdir(workingFolder) == 0) {
        execve(argv[0], argv, envp);
    }
    reportExecFailure(report);
}

// The two cases are enough because waitpid is called here without asking for stopped or continued
// children.
ExitStatus exitStatusOf(int status) {
    return WIFSIGNALED(status) ? ExitStatus::killedBy(WTERMSIG(status))
                               : ExitStatus::exited(WEXITSTATUS(status));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Position& position) {
    return out << "(" << position.column << ", " << position.row << ")";
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
    if (status.bySignal) {
        return out << "killed by signal " << status.code << " (" << strsignal(status.code) << ")";
    }
    return out << "exited with " << status.code;
}

// An empty file gives an empty string; nullopt is kept for a file that could not be opened or
// read.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// mkdtemp replaces the X's in place, so the pattern then holds the real name. If it fails, m_root
// stays empty, and start, writeStudentFile and runCommand refuse to work. The program's own folder
// inside the data folder is not made here, so a test begins without one.
ProgramOnTerminal::ProgramOnTerminal() {
    std::string pattern = (std::filesystem::temp_directory_path() / "studentdb-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    m_root = pattern;
    m_dataHome = m_root + "/data";
    m_home = m_root + "/home";
    std::error_code error;
    std::filesystem::create_directory(m_dataHome, error);
    std::filesystem::create_directory(m_home, error);
}

// The child is ended first, so that it is not still writing into the folder while that is being
// removed.
ProgramOnTerminal::~ProgramOnTerminal() {
    killAndReap();
    closeTerminal();
    if (m_vterm != nullptr) {
        vterm_free(m_vterm);
    }
    if (!m_root.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
}

// ---- files ----

std::string ProgramOnTerminal::studentFilePath() const {
    return m_dataHome + "/studentdb/students.bin";
}

// Makes the program's folder if need be. A failure to make it is not checked by itself: the file
// then cannot be opened, and the result is false all the same.
bool ProgramOnTerminal::writeStudentFile(std::string_view bytes) const {
    if (m_dataHome.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(m_dataHome + "/studentdb", error);
    std::ofstream file(studentFilePath(), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, because buffered bytes may reach the file only now, and an error in
    // that must count.
    file.close();
    return !file.fail();
}

std::optional<std::string> ProgramOnTerminal::readStudentFile() const {
    return readFile(studentFilePath());
}

// ---- the child ----

bool ProgramOnTerminal::start(const StartOptions& options) {
    // A child counts as running until its exit has been collected, even if it has already ended.
    // After waitForExit has given a status, the same object can start another program on the same
    // files.
    if (m_root.empty() || (m_pid > 0 && !m_exitStatus)) {
        return false;
    }
    ignoreBrokenPipes();
    // Descriptors of the last run are closed before their numbers are overwritten below.
    closeTerminal();
    m_pid = -1;
    m_exitStatus.reset();
    // Left set from an earlier run, this would make pump return at once and the new program's
    // output would never be read.
    m_outputEnded = false;
    m_output.clear();
    m_inputFiles.clear();

    // Built before the fork, since it allocates memory, which the child must not do before exec.
    ChildCommand command(options, m_home, m_dataHome);

    // The size is set as the terminal is opened, so the program finds it right the first time it
    // asks.
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = kColumns;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        return false;
    }
    struct stat slaveStat {};
    // The settings are taken before a child exists that could change them; terminalAsStarted
    // compares against them later. Close-on-exec keeps the master out of programs started from
    // this process.
    if (fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || tcgetattr(slave, &m_initialSettings) != 0 ||
        fstat(slave, &slaveStat) != 0) {
        close(master);
        close(slave);
        return false;
    }
    // Device and inode identify the input whatever descriptor number the program reads it through;
    // blockedReadingInput compares against these.
    m_inputFiles.push_back({slaveStat.st_dev, slaveStat.st_ino});
    m_slavePath = ptsname(master) != nullptr ? ptsname(master) : "";

    int pipeEnds[2] = {-1, -1};
    if (options.inputFromPipe) {
        struct stat pipeStat {};
        // Close-on-exec matters most for the write end: if the program inherited it, its own input
        // would never come to an end.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0 || fstat(pipeEnds[0], &pipeStat) != 0) {
            close(master);
            close(slave);
            return false;
        }
        m_inputFiles.push_back({pipeStat.st_dev, pipeStat.st_ino});
    }

    int report[2] = {-1, -1};
    // If the pipe cannot be made there is no fork either, and both failures go on as a pid of -1.
    const pid_t pid = pipe2(report, O_CLOEXEC) == 0 ? fork() : -1;
    if (pid == 0) {
        execChild(slave, master, pipeEnds[0], report[1], m_home.c_str(), command.argv.data(),
                  command.envp.data());
    }
    // While the parent held the slave open, reading the master would not report the end of the
    // output once the program had gone.
    close(slave);
    // The parent's copy of the report's write end has to go before the read below, which could
    // otherwise wait forever for an end of file.
    for (int fd : {pipeEnds[0], report[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    // The report pipe closes without a word when exec succeeds.
    int error = pid < 0 ? errno : 0;
    // A result of 0 means that exec closed the pipe and the program runs; a positive one means
    // that the child sent its errno value.
    ssize_t reported = -1;
    while (pid > 0 && (reported = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (report[0] >= 0) {
        close(report[0]);
    }
    // The failed child is collected through reap, which works on m_pid, and then forgotten, so the
    // object looks as if nothing had been started.
    if (pid < 0 || reported != 0) {
        if (pid > 0) {
            m_pid = pid;
            reap(0);
            m_pid = -1;
            m_exitStatus.reset();
        }
        close(master);
        if (pipeEnds[1] >= 0) {
            close(pipeEnds[1]);
        }
        // Set after the closes, which may change errno. EIO stands in when no cause is known.
        errno = error != 0 ? error : EIO;
        return false;
    }
    m_pid = pid;
    m_master = master;
    m_pipeMode = options.inputFromPipe;
    m_inputPipe = pipeEnds[1];
    // pump reads until it is told EAGAIN, and writeAll relies on the same answer to keep pumping
    // while the input is full. A blocking descriptor would hang both.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (m_inputPipe >= 0) {
        fcntl(m_inputPipe, F_SETFL, fcntl(m_inputPipe, F_GETFL) | O_NONBLOCK);
    }

    // Each run gets a fresh emulator, so nothing drawn by an earlier program is left to match.
    // m_screen belongs to m_vterm and is replaced together with it.
    if (m_vterm != nullptr) {
        vterm_free(m_vterm);
    }
    // Must agree with the emulator's height, since cells checks its rows against this.
    m_rows = options.rows;
    m_vterm = vterm_new(m_rows, kColumns);
    vterm_set_utf8(m_vterm, 1);
    m_screen = vterm_obtain_screen(m_vterm);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);
    return true;
}

bool ProgramOnTerminal::type(std::string_view bytes, Timeout timeout) {
    return writeAll(m_pipeMode ? m_inputPipe : m_master, bytes, timeout);
}

// Enter on a terminal sends a carriage return, which the terminal's settings may turn into a
// newline. A pipe translates nothing, so there the newline is sent itself.
bool ProgramOnTerminal::typeLine(std::string_view text, Timeout timeout) {
    std::string line(text);
    line += m_pipeMode ? '\n' : '\r';
    return type(line, timeout);
}

// Waiting and typing share one time limit: if 300 of 1000 ms go by before the program reads, 700
// are left for the typing. Nothing is typed if the wait fails.
bool ProgramOnTerminal::pressKey(std::string_view key, Timeout timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    return waitForRead(ReadMode::Key, timeout) && type(key, remaining(deadline));
}

// As pressKey, but waits for a read in line mode, so the text is not typed while the program still
// takes single keys.
bool ProgramOnTerminal::enterLine(std::string_view text, Timeout timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    return waitForRead(ReadMode::Line, timeout) && typeLine(text, remaining(deadline));
}

bool ProgramOnTerminal::resize(int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = kColumns;
    // The kernel tells the terminal's foreground group of a changed size by SIGWINCH, so the
    // program may redraw from here on.
    if (m_master < 0 || m_vterm == nullptr || ioctl(m_master, TIOCSWINSZ, &size) != 0) {
        return false;
    }
    pump();  // what was drawn before lands on the old screen
    m_rows = rows;
    vterm_set_size(m_vterm, rows, kColumns);
    return true;
}

// On a pipe the end is real and final: a second call gives false. On a terminal it is a typed
// character, which the terminal turns into an end of file only in line mode and ends the input
// only at the start of a line; in key mode the program gets it as a plain byte.
bool ProgramOnTerminal::endInput() {
    if (m_pipeMode) {
        if (m_inputPipe < 0) {
            return false;
        }
        close(m_inputPipe);
        m_inputPipe = -1;
        return true;
    }
    const std::optional<termios> settings = terminalSettings();
    const char endOfFile = settings ? static_cast<char>(settings->c_cc[VEOF]) : '\x04';
    // The length is given because a single char has no terminating null.
    return type(std::string_view(&endOfFile, 1));
}

// Gives nullopt where /proc does not let it tell, as opposed to false, where the program is seen
// doing something else or is not running.
std::optional<bool> ProgramOnTerminal::blockedReadingInput() const {
    if (m_pid <= 0 || m_exitStatus) {
        return false;
    }
    const std::string proc = "/proc/" + std::to_string(m_pid);
    std::ifstream syscallFile(proc + "/syscall");
    std::string number;
    std::string firstArgument;
    if (!(syscallFile >> number)) {
        return std::nullopt;
    }
    // "running", or the number of the call it waits in, then its arguments.
    // The program waits for input either in a read of it or in a ppoll on
    // it alone with no time limit (a ppoll with one is the short wait for
    // the rest of a key, which is no wait for input); the ppoll's descriptor
    // is in the pollfd its first argument points to.
    const bool inRead = number == std::to_string(SYS_read) || number == std::to_string(SYS_readv);
    const bool inPoll = number == std::to_string(SYS_ppoll);
    // This also sorts out "running", which matches none of the numbers.
    if (!inRead && !inPoll) {
        return false;
    }
    std::string count;
    std::string timeLimit;
    if (!(syscallFile >> firstArgument >> count >> timeLimit)) {
        return false;
    }
    // The arguments are written in hexadecimal with a leading 0x, which strtol accepts in base 16:
    // "0x1a" is descriptor 26.
    long fd = std::strtol(firstArgument.c_str(), nullptr, 16);
    if (inPoll) {
        // The second argument of ppoll counts the descriptors, and the third is the address of the
        // time limit, null for none.
        if (std::strtol(count.c_str(), nullptr, 16) != 1 ||
            std::strtol(timeLimit.c_str(), nullptr, 16) != 0) {
            return false;
        }
        struct pollfd waited {};
        // Offsets in /proc/PID/mem are addresses in that process, so the pollfd is read from where
        // the program itself keeps it.
        const int memory = open((proc + "/mem").c_str(), O_RDONLY);
        const off_t at = static_cast<off_t>(std::strtoull(firstArgument.c_str(), nullptr, 16));
        const bool readable = memory >= 0 && pread(memory, &waited, sizeof waited, at) == sizeof waited;
        if (memory >= 0) {
            close(memory);
        }
        if (!readable) {
            return std::nullopt;
        }
        fd = waited.fd;
    }
    struct stat target {};
    // stat follows the link to the open file itself, so a duplicate of the input under another
    // number is recognized too. If the descriptor has been closed in the meantime, the program is
    // no longer waiting on it.
    if (stat((proc + "/fd/" + std::to_string(fd)).c_str(), &target) != 0) {
        return false;
    }
    return std::any_of(m_inputFiles.begin(), m_inputFiles.end(), [&](const FileId& id) {
        return id.device == target.st_dev && id.inode == target.st_ino;
    });
}

// A pipe has no line or key mode, so there each mode fits. On a terminal, ICANON must be set for a
// Line read and clear for a Key read; settings that cannot be read fit neither.
bool ProgramOnTerminal::readModeFits(ReadMode mode) const {
    if (mode == ReadMode::Any || m_pipeMode) {
        return true;
    }
    const std::optional<termios> settings = terminalSettings();
    if (!settings) {
        return false;
    }
    const bool canonical = (settings->c_lflag & ICANON) != 0;
    return canonical == (mode == ReadMode::Line);
}

// Input that cannot be examined counts as taken, which leaves the decision to the other conditions
// of waitForRead.
bool ProgramOnTerminal::inputTaken() const {
    int pending = 0;
    if (m_pipeMode) {
        return m_inputPipe < 0 || ioctl(m_inputPipe, FIONREAD, &pending) != 0 || pending == 0;
    }
    // Only the slave side tells what waits to be read; a fresh descriptor,
    // so that the parent holds none open between checks.
    const int slave = m_slavePath.empty() ? -1 : open(m_slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        return true;
    }
    // Bytes just typed may not have reached the slave's input queue yet, and
    // FIONREAD does not count them; a poll of the slave hands them on first.
    pollfd readable{slave, POLLIN, 0};
    poll(&readable, 1, 0);
    const bool empty = ioctl(slave, FIONREAD, &pending) != 0 || pending == 0;
    close(slave);
    return empty;
}

// The suites that wait for reads are skipped where this probe fails (see
// input_waits.h), so a wait never has to guess from a quiet screen.
std::optional<std::string> inputWaitsUnseen() {
    // Tries the method on a child known to block: it reads from a pipe that stays empty. nullopt
    // means that the wait was seen; otherwise the text says why not.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return std::string("no pipe for the probe of /proc/PID/syscall: ") + strerror(errno);
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[1]);  // so that the read ends when the parent's end closes
        char byte;
        _exit(read(fds[0], &byte, 1) < 0 ? 1 : 0);
    }
    close(fds[0]);
    std::optional<std::string> why;
    if (child < 0) {
        why = std::string("no child for the probe of /proc/PID/syscall: ") + strerror(errno);
    } else {
        const std::string path = "/proc/" + std::to_string(child) + "/syscall";
        const Clock::time_point deadline = Clock::now() + kDefaultTimeout;
        // The verdict unless the loop finds better: seeing the read clears it, and an unreadable
        // file replaces it.
        why = path + " never showed the child waiting in its read";
        while (Clock::now() < deadline) {
            std::ifstream file(path);
            std::string number;
            if (!(file >> number)) {
                why = path + " cannot be read, so no test can see when the program waits for input";
                break;
            }
            if (number == std::to_string(SYS_read)) {
                why.reset();
                break;
            }
            std::this_thread::sleep_for(kPollSlice);
        }
    }
    // Has to come before waitpid, as the child sits in its read until this end is closed.
    close(fds[1]);  // the child's read ends
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return why;
}

// The order of the conditions matters. Were the blocked read looked at first, the program could be
// seen in its old read, then wake and take the input, and the check for taken input would pass
// while it is busy. An unknown answer from blockedReadingInput counts as not waiting yet, so the
// wait goes on until the time limit.
bool ProgramOnTerminal::waitForRead(ReadMode mode, Timeout timeout) {
    // A process still shown blocked in a read may not have woken up for
    // what was just typed: it waits for more only once that has been taken.
    return waitFor(
        [&] { return inputTaken() && blockedReadingInput().value_or(false) && readModeFits(mode); }, timeout);
}

bool ProgramOnTerminal::sendSignal(int signal) {
    // Once the child has been collected, its number may belong to another process, so no signal is
    // sent.
    return m_pid > 0 && !m_exitStatus && kill(m_pid, signal) == 0;
}

// Closes the master as a vanishing terminal would, which makes the kernel send SIGHUP to the
// session's leader. The child is not collected here, so waitForExit can still tell how it took
// that.
void ProgramOnTerminal::hangUp() {
    if (m_master >= 0) {
        close(m_master);
        m_master = -1;
    }
    m_outputEnded = true;
}

// The one place that records an exit status. m_pid must be a real child: with -1, waitpid would
// collect whichever child ended. With WNOHANG, false also means that the child is still running.
bool ProgramOnTerminal::reap(int options) {
    int status = 0;
    pid_t result = -1;
    do {
        result = waitpid(m_pid, &status, options);
    } while (result < 0 && errno == EINTR);
    if (result != m_pid) {
        return false;
    }
    m_exitStatus = exitStatusOf(status);
    return true;
}

std::optional<ExitStatus> ProgramOnTerminal::waitForExit(Timeout timeout) {
    // Gives the known status again if the child was already collected, and nullopt if none was
    // started.
    if (m_exitStatus || m_pid <= 0) {
        return m_exitStatus;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    // Output is read between the checks, because a program blocked on a full terminal could never
    // reach its end.
    while (!reap(WNOHANG)) {
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        if (!pump(kPollSlice)) {
            // pump has already waited out its slice if it found nothing, but returns at once when
            // the output has ended. Only then is a sleep needed to keep this loop from spinning.
            std::this_thread::sleep_for(m_outputEnded ? kPollSlice : Timeout{0});
        }
    }
    // What it wrote just before the end may still be on its way.
    while (pump(Timeout{100})) {
    }
    return m_exitStatus;
}

// Does nothing for a child already collected, whose number may be in use again. SIGKILL cannot be
// caught, so the blocking reap is not held up by a handler.
void ProgramOnTerminal::killAndReap() {
    if (m_pid <= 0 || m_exitStatus) {
        return;
    }
    // The child leads its own session, so its group holds anything it started.
    kill(-m_pid, SIGKILL);
    kill(m_pid, SIGKILL);
    reap(0);
}

// The -1 marks a descriptor as closed, so start and the destructor can both call this without
// closing a reused number.
void ProgramOnTerminal::closeTerminal() {
    if (m_master >= 0) {
        close(m_master);
        m_master = -1;
    }
    if (m_inputPipe >= 0) {
        close(m_inputPipe);
        m_inputPipe = -1;
    }
}

// Sends the bytes in as many pieces as the descriptor takes. The deadline is looked at only when a
// write makes no progress, so even a timeout of 0 gets one try. After false, a first part of the
// bytes may already have been sent.
bool ProgramOnTerminal::writeAll(int fd, std::string_view bytes, Timeout timeout) {
    if (fd < 0) {
        return false;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            return false;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        // The child may be blocked writing to us; keep reading so it goes on
        // and takes our input.
        pump();
        pollfd writable{fd, POLLOUT, 0};
        // Waits no longer than one slice, so that pump soon gets another turn even if the
        // descriptor stays full.
        poll(&writable, 1, pollMilliseconds(kPollSlice));
    }
    return true;
}

// ---- output and screen ----

void ProgramOnTerminal::feed(const char* bytes, std::size_t length) {
    // The raw bytes are kept as well, since the screen shows only what they add up to.
    m_output.append(bytes, length);
    vterm_input_write(m_vterm, bytes, length);
    // Answer what the program asks the terminal (a cursor position report,
    // say), as a real terminal would.
    char answer[256];
    std::size_t answerLength = 0;
    // Read until empty, so that an answer longer than the buffer goes out in full and none stays
    // behind for a later call.
    while ((answerLength = vterm_output_read(m_vterm, answer, sizeof answer)) > 0) {
        if (m_master >= 0) {
            (void)!write(m_master, answer, answerLength);
        }
    }
}

// Waits for the first bytes only, then takes everything that is there. The result tells whether
// anything was read, not whether the output has ended; m_outputEnded holds that.
bool ProgramOnTerminal::pump(Timeout wait) {
    if (m_master < 0 || m_outputEnded) {
        return false;
    }
    pollfd readable{m_master, POLLIN, 0};
    poll(&readable, 1, pollMilliseconds(wait));
    bool readAny = false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(m_master, buffer, sizeof buffer);
        if (got > 0) {
            feed(buffer, static_cast<std::size_t>(got));
            readAny = true;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN: nothing more for now. EIO (or end of file): nobody has
            // the terminal open any more, so nothing more will come.
            if (got == 0 || errno != EAGAIN) {
                m_outputEnded = true;
            }
            return readAny;
        }
    }
}

// The condition is tested after a pump, so it sees the newest screen, and at least once even with
// a timeout of 0. When the output ends, the last test has already seen all of it, and the wait
// gives up early; for the exit itself there is waitForExit.
bool ProgramOnTerminal::waitFor(const std::function<bool()>& condition, Timeout timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        pump();
        if (condition()) {
            return true;
        }
        if (m_outputEnded || Clock::now() >= deadline) {
            return false;
        }
        // The shorter of the two waits keeps the last round from running past the deadline.
        if (!pump(std::min(kPollSlice, remaining(deadline)))) {
            // Nothing came; conditions on the process itself still change.
            std::this_thread::sleep_for(Timeout{1});
        }
    }
}

// The text must start exactly at the given cell, but more may follow it on the row. Cells never
// written read as spaces, so trailing spaces in the text match them.
bool ProgramOnTerminal::waitForText(int column, int row, std::string_view text, Timeout timeout) {
    return waitFor([&] { return cells(column, row, kColumns).starts_with(text); }, timeout);
}

bool ProgramOnTerminal::waitForCursor(int column, int row, Timeout timeout) {
    return waitFor([&] { return cursor() == Position{column, row}; }, timeout);
}

// Each output starts the quiet time anew: with a quiet time of 50 ms and output at 0 and 40 ms,
// this returns true at about 90. Ended output counts as quiet.
bool ProgramOnTerminal::waitForQuiet(Timeout quiet, Timeout timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    Clock::time_point lastOutput = Clock::now();
    for (;;) {
        if (pump(std::min(kPollSlice, remaining(deadline)))) {
            lastOutput = Clock::now();
        } else if (m_outputEnded || Clock::now() - lastOutput >= quiet) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
    }
}

// Positions here count from 1 with the column first, while libvterm counts from 0 with the row
// first. The caller has to make sure that m_screen exists, as cells does.
std::string ProgramOnTerminal::cellText(int column, int row) const {
    VTermScreenCell cell{};
    if (vterm_screen_get_cell(m_screen, VTermPos{row - 1, column - 1}, &cell) == 0) {
        return " ";
    }
    if (cell.chars[0] == static_cast<uint32_t>(-1)) {
        return "";  // the right half of a wide character
    }
    if (cell.chars[0] == 0) {
        return " ";
    }
    std::string text;
    // One cell can hold several code points, a letter and its combining accents, and all of them
    // belong to the text.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        appendUtf8(text, cell.chars[i]);
    }
    return text;
}

// Gives "" for a start outside the screen and cuts the length at the right edge. Column 14 with
// length 5 covers cells 14 to 18. The length counts cells, not bytes: an accented letter adds
// several bytes, and the right half of a wide character adds none.
std::string ProgramOnTerminal::cells(int column, int row, int length) const {
    if (m_screen == nullptr || row < 1 || row > m_rows || column < 1 || column > kColumns) {
        return "";
    }
    std::string text;
    const int last = std::min(kColumns, column + std::max(length, 0) - 1);
    for (int c = column; c <= last; ++c) {
        text += cellText(c, row);
    }
    return text;
}

std::string ProgramOnTerminal::row(int row) const {
    return cells(1, row, kColumns);
}

std::string ProgramOnTerminal::rowTrimmed(int row) const {
    std::string text = this->row(row);
    // On a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Turned from libvterm's count from 0 into the count from 1 that tests use: its top left corner
// (0, 0) becomes (1, 1).
Position ProgramOnTerminal::cursor() const {
    if (m_vterm == nullptr) {
        return {};
    }
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(m_vterm), &position);
    return {position.col + 1, position.row + 1};
}

// Draws the screen for failure messages under a two-line ruler: column 27 has a 7 below, with the
// tens digit shown only over each tenth column. The ruler's margin of three matches the row number
// and bar before each row.
std::string ProgramOnTerminal::screen() const {
    std::ostringstream out;
    out << "screen, cursor at " << cursor() << ":\n   ";
    for (int c = 1; c <= kColumns; ++c) {
        out << (c % 10 == 0 ? static_cast<char>('0' + c / 10 % 10) : ' ');
    }
    out << "\n   ";
    for (int c = 1; c <= kColumns; ++c) {
        out << static_cast<char>('0' + c % 10);
    }
    out << "\n";
    for (int r = 1; r <= m_rows; ++r) {
        out << (r < 10 ? " " : "") << r << "|" << row(r) << "|\n";
    }
    return out.str();
}

// ---- terminal settings ----

std::optional<termios> ProgramOnTerminal::terminalSettings() const {
    termios settings{};
    // On Linux the master answers with the slave's settings, so the terminal's mode can be read
    // without opening the slave.
    if (m_master < 0 || tcgetattr(m_master, &settings) != 0) {
        return std::nullopt;
    }
    return settings;
}

std::optional<pid_t> ProgramOnTerminal::foregroundGroup() const {
    pid_t group = -1;
    if (m_master < 0 || ioctl(m_master, TIOCGPGRP, &group) != 0) {
        return std::nullopt;
    }
    return group;
}

// Compares the flags and control characters one by one; the other members of termios are left out.
// False as well once the master is closed, because there is nothing left to compare.
bool ProgramOnTerminal::terminalAsStarted() const {
    const std::optional<termios> now = terminalSettings();
    return now && now->c_iflag == m_initialSettings.c_iflag && now->c_oflag == m_initialSettings.c_oflag &&
           now->c_cflag == m_initialSettings.c_cflag && now->c_lflag == m_initialSettings.c_lflag &&
           std::equal(std::begin(now->c_cc), std::end(now->c_cc), std::begin(m_initialSettings.c_cc));
}

// Runs to the end on pipes, in the same home folder and with the same kind of environment as
// start. nullopt means that the program could not be started or did not finish in time; what it
// had written by then is dropped.
std::optional<CommandResult> ProgramOnTerminal::runCommand(const StartOptions& options,
                                                           std::string_view input, Timeout timeout) const {
    if (m_root.empty()) {
        return std::nullopt;
    }
    ignoreBrokenPipes();
    ChildCommand command(options, m_home, m_dataHome);

    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int report[2] = {-1, -1};
    // Marks each end as closed, so ends closed earlier are skipped and no number is closed twice.
    auto closeAll = [&] {
        for (int* ends : {in, out, err, report}) {
            for (int i = 0; i < 2; ++i) {
                if (ends[i] >= 0) {
                    close(ends[i]);
                    ends[i] = -1;
                }
            }
        }
    };
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
        pipe2(report, O_CLOEXEC) != 0) {
        closeAll();
        return std::nullopt;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        execCommand(in, out, err, report[1], m_home.c_str(), command.argv.data(), command.envp.data());
    }
    // As long as the parent kept these copies, neither the outputs nor the report would ever reach
    // their end of file.
    for (int* end : {&in[0], &out[1], &err[1], &report[1]}) {
        close(*end);
        *end = -1;
    }
    int error = 0;
    ssize_t reported = -1;
    // The same report as in start: an empty read means that exec succeeded. The time limit begins
    // only after it.
    while (pid > 0 && (reported = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (pid < 0 || reported != 0) {
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
        }
        closeAll();
        return std::nullopt;
    }

    CommandResult result;
    std::string_view unsent = input;
    // With nothing to send, the program must find the end of its input at once.
    if (unsent.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    while ((in[1] >= 0 || out[0] >= 0 || err[0] >= 0) && Clock::now() < deadline) {
        // poll skips negative descriptors and reports no events for them, so closed ends can keep
        // their places and the indexes below stay fixed.
        pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        if (poll(fds, 3, pollMilliseconds(remaining(deadline))) < 0 && errno != EINTR) {
            break;
        }
        if (in[1] >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = write(in[1], unsent.data(), unsent.size());
            if (n > 0) {
                unsent.remove_prefix(static_cast<size_t>(n));
            }
            // Closing after the last byte is what lets a program that reads to the end of its
            // input go on.
            if (n < 0 || unsent.empty()) {  // a closed input is the program's business
                close(in[1]);
                in[1] = -1;
            }
        }
        for (auto [index, end, text] :
             {std::tuple{1, &out[0], &result.out}, std::tuple{2, &err[0], &result.err}}) {
            // A closed pipe with nothing left in it may show POLLHUP without POLLIN. It still has
            // to be read, since the read of 0 bytes is what closes this end and lets the loop
            // finish.
            if (*end < 0 || (fds[index].revents & (POLLIN | POLLERR | POLLHUP)) == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(*end, buffer, sizeof buffer);
            if (n > 0) {
                text->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(*end);
                *end = -1;
            }
        }
    }
    // Worked out before closeAll, which sets the ends to -1 and would make each run look finished.
    const bool ended = in[1] < 0 && out[0] < 0 && err[0] < 0;
    closeAll();
    int status = 0;
    // Some end was still open when the loop stopped, so the program is killed and collected rather
    // than left running behind the test.
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return std::nullopt;
    }
    // Both outputs closed; the program may still be on its way out.
    pid_t waited = -1;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != pid) {
        return std::nullopt;
    }
    result.status = exitStatusOf(status);
    return result;
}

}  // namespace e2e
