// The console on a POSIX terminal.
//
// Escape sequences the program sends, all of them:
//
//   ESC [ H          Cursor home: moves the cursor to the top left corner.
//                    Sent before clearing, so that the next text starts at
//                    (1, 1) as after a cleared screen on any console.
//   ESC [ 2 J        Erase display: blanks the whole screen. It does not move
//                    the cursor, hence the cursor home before it.
//   ESC [ row ; col H
//                    Cursor position, 1-based, row first. The only way text is
//                    placed; sent only for a position inside the screen, since
//                    terminals clamp a position outside it to the edge
//                    instead of ignoring it.
//   ESC [ s, ESC [ u Save and restore the cursor's position, around a line
//                    that a wait shows on the last row.
//   ESC [ 2 K        Erase line: blanks the cursor's row, where that line
//                    goes and from where it is cleared.
//
// Nothing else is sent: texts are filtered before they reach the output, so
// no byte from the student file or the keyboard can form a sequence.
//
// Sequences the program reads, as single keystrokes:
//
//   ESC [ params final   CSI (arrows, Home, End, Insert, Delete, Page Up and
//                        Down, F5 and up): parameter and intermediate bytes
//                        0x20-0x3F, then one final byte 0x40-0x7E.
//   ESC [ [ X            The Linux console's F1 to F5.
//   ESC O X              SS3 (arrows in application mode, F1 to F4).
//   ESC X                Alt + a printable key.
//   ESC                  Esc alone: no further byte within kFollowWaitMs.

#include "console/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "io/write_all.h"
#include "signals/pass_on.h"
#include "text/display.h"
#include "text/utf8.h"

namespace terminal {

/*** screen ***/

ScreenSize SizeOf(int fd) {
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return ScreenSize{80, 25};
    }
    return ScreenSize{size.ws_col, size.ws_row};
}

bool IsTerminal(int fd) {
    return isatty(fd) == 1;
}

/*** hang-up ***/

// A hang-up (the window closed, the line dropped) is the end of the input, not
// a reason to die: the menu then ends the program as at any end of input, and
// a save under way is never cut short. Reads of a hung-up terminal fail by
// themselves; the handler keeps SIGHUP's default action from ending the
// program first, which also covers a SIGHUP sent while the terminal is still
// there. SIGHUP stays blocked except inside the wait for input, which
// unblocks it for exactly as long as it waits (ppoll): a SIGHUP that comes
// during a save waits for the save to finish, and one that comes just before
// a wait ends that wait, with no moment in between where it could be missed.
// A SIGHUP ignored at start, as under nohup, stays ignored.

namespace {

// Set by the signal handler, which can reach nothing else, and read by
// every wait for input, as is the mask the waits use; one per process.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
volatile sig_atomic_t g_hungUp = 0;
sigset_t g_waitMask;         // the signal mask while waiting for input
bool g_waitMaskSet = false;  // false: waits keep the mask as it is
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void OnHangUp(int) {
    g_hungUp = 1;
}

// How often a key read that waits looks whether the program is in the
// foreground of its terminal (see WaitForKey).
constexpr int kForegroundCheckMs = 200;

bool IsKeyModeTerminal(int fd);
bool InForeground(int fd);
void RetakeKeyMode();
bool WaitForKey(int fd);

// Waits until `fd` has input (or its end, or an error, which the read then
// reports), for at most `timeoutMs` milliseconds, or without limit when it
// is negative. False on a timeout or a hang-up.
bool WaitForInput(int fd, int timeoutMs) {
    if (timeoutMs < 0 && IsKeyModeTerminal(fd)) {
        return WaitForKey(fd);
    }
    struct pollfd p {
        fd, POLLIN, 0
    };
    const struct timespec limit { timeoutMs / 1000, (timeoutMs % 1000) * 1000000L };
    while (!g_hungUp) {
        int ready = ppoll(&p, 1, timeoutMs < 0 ? nullptr : &limit, g_waitMaskSet ? &g_waitMask : nullptr);
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            return true;  // for the read to report
        }
    }
    return false;
}

}  // namespace

bool WatchForHangUp() {
    struct sigaction previous;
    if (sigaction(SIGHUP, nullptr, &previous) != 0) {
        return false;
    }
    if (previous.sa_handler == SIG_IGN) {
        return true;
    }
    sigset_t hangUp;
    sigemptyset(&hangUp);
    sigaddset(&hangUp, SIGHUP);
    sigset_t before;
    if (sigprocmask(SIG_BLOCK, &hangUp, &before) != 0) {
        return false;
    }
    struct sigaction ours {};
    ours.sa_handler = OnHangUp;
    ours.sa_flags = 0;  // no SA_RESTART: the wait it interrupts must return
    sigemptyset(&ours.sa_mask);
    if (sigaction(SIGHUP, &ours, nullptr) != 0) {
        (void)sigprocmask(SIG_SETMASK, &before, nullptr);  // the mask just read cannot be refused
        return false;
    }
    g_waitMask = before;
    sigdelset(&g_waitMask, SIGHUP);
    g_waitMaskSet = true;
    return true;
}

/*** bytes ***/

bool WriteAllToOutput(int fd, const char* data, size_t size) {
    return io::WriteAllThroughErrnoCall(
        [fd](const char* bytes, size_t count) { return write(fd, bytes, count); }, data, size);
}

size_t ReadSome(int fd, char* buffer, size_t size) {
    while (WaitForInput(fd, -1)) {
        ssize_t n = read(fd, buffer, size);
        if (n >= 0) {
            return static_cast<size_t>(n);
        }
        if (errno != EINTR && errno != EAGAIN) {
            return 0;
        }
    }
    return 0;
}

/*** key mode ***/

// A key is read in non-canonical mode without echo, and only for as long as
// the read lasts. Signals stay on (ISIG), so Ctrl-C still ends the program.
// Every signal that would end the program (crashes included) or stop it has
// a handler, installed once for the whole run, that puts the settings back
// first when a key is being read, and then lets the signal take its usual
// effect: the exit status, the core dump or the stop are those of the
// signal. Between key reads the handlers only pass the signal on.
// Continued after a stop, the program takes key mode back, but only in the
// foreground of its terminal: continued in the background, it leaves the
// terminal to the job that has it (a change would stop it again with
// SIGTTOU), and takes key mode back when it is brought to the foreground,
// which continues it again.

namespace {

// How long Esc waits for the rest of an escape sequence. A terminal sends a
// sequence in one go, far faster than anyone types.
constexpr int kFollowWaitMs = 80;

// The longest run of parameter bytes taken as part of one key.
constexpr int kMaxSequence = 32;

constexpr int kSignals[] = {
    // ending the program
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGXFSZ,
    // crashes
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
    // stopping it, and continuing it
    SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The signal handlers and the console's end put the terminal back, and they
// can reach only globals; the held key belongs to the one terminal as well.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
struct termios g_saved;                  // the settings before the key read
struct termios g_keyMode;                // the settings during it
volatile sig_atomic_t g_keyModeFd = -1;  // the terminal in key mode, or -1
volatile sig_atomic_t g_keyModeSet = 0;  // whether the terminal has key mode now
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount];
bool g_handlersSet = false;
int g_heldKey = -1;  // a byte read past the end of the last keystroke
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

size_t SignalIndex(int sig) {
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == sig) {
            return i;
        }
    }
    return 0;
}

// False while the program is in the background of `fd`, its controlling
// terminal, where a change of settings would stop it, or change them under
// the job in the foreground. A terminal that is not the controlling one has
// no foreground to keep.
bool InForeground(int fd) {
    const pid_t foreground = tcgetpgrp(fd);
    return foreground < 0 || foreground == getpgrp();
}

void SetIfInForeground(int fd, const struct termios& settings) {
    if (fd >= 0 && InForeground(fd)) {
        tcsetattr(fd, TCSANOW, &settings);
    }
}

// Key mode on the terminal being read, in the foreground only.
void EnterKeyModeIfInForeground() {
    const int fd = g_keyModeFd;
    if (fd >= 0 && InForeground(fd) && tcsetattr(fd, TCSANOW, &g_keyMode) == 0) {
        g_keyModeSet = 1;
    }
}

// The settings from before key mode, in the foreground only. Either way the
// terminal no longer has key mode: in the background, the job in the
// foreground has set its own.
void LeaveKeyModeIfInForeground() {
    SetIfInForeground(g_keyModeFd, g_saved);
    g_keyModeSet = 0;
}

// Puts the terminal back, lets the signal take its usual effect (ending or
// stopping the program), and, when the program goes on after all (continued
// after a stop), re-enters key mode for the read still waiting.
void OnSignal(int sig) {
    int savedErrno = errno;
    if (sig == SIGCONT) {
        EnterKeyModeIfInForeground();
        errno = savedErrno;
        return;
    }
    LeaveKeyModeIfInForeground();
    signals::PassOn(sig, g_previous[SignalIndex(sig)]);
    EnterKeyModeIfInForeground();
    errno = savedErrno;
}

bool IsKeyModeTerminal(int fd) {
    return fd >= 0 && fd == g_keyModeFd;
}

void RetakeKeyMode() {
    if (g_keyModeSet == 0) {
        EnterKeyModeIfInForeground();
    }
}

// The signals of job control: a stop and a continue. Held off while key
// mode changes: a stop between the change and its record (g_keyModeSet)
// would have its handler put the settings back, then see them recorded as
// key mode, and the wait for a key would never take key mode back.
constexpr int kJobSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

sigset_t JobSignals() {
    sigset_t jobSignals;
    sigemptyset(&jobSignals);
    for (int sig : kJobSignals) {
        sigaddset(&jobSignals, sig);
    }
    return jobSignals;
}

// The wait for a key, which may be continued in the background (Ctrl-Z,
// then bg). There it does not read: the terminal's input is the foreground
// job's, and a read would only stop the program (SIGTTIN), which races
// with the shell: a fg that comes before the shell has seen that stop finds
// a job it takes for running, gives it the terminal without continuing it,
// then sees it stopped and takes the terminal back. So in the background
// the wait only looks, every kForegroundCheckMs, whether the program has
// the terminal again: a shell brings a running job to the foreground
// without any signal (bash's fg continues only a stopped one). In the
// foreground it takes key mode back if it has to, and waits for the key
// with no limit: a stop (Ctrl-Z) ends that wait.
bool WaitForKey(int fd) {
    struct pollfd p {
        fd, POLLIN, 0
    };
    const struct timespec slice { kForegroundCheckMs / 1000, (kForegroundCheckMs % 1000) * 1000000L };
    // A stop and a continue that came between the look at the foreground
    // and the wait would leave the wait for a key blocked in the
    // background, where no signal ends it: they are held off from the look
    // until the wait begins, which lets them in with its own mask.
    const sigset_t jobSignals = JobSignals();
    sigset_t before;
    if (sigprocmask(SIG_BLOCK, &jobSignals, &before) != 0) {
        return true;  // for the read to report
    }
    sigset_t during = g_waitMaskSet ? g_waitMask : before;
    for (int sig : kJobSignals) {
        sigdelset(&during, sig);
    }
    bool ready = false;
    while (!ready && !g_hungUp) {
        int n;
        if (InForeground(fd)) {
            RetakeKeyMode();
            n = ppoll(&p, 1, nullptr, &during);
        } else {
            n = ppoll(nullptr, 0, &slice, &during);
        }
        ready = n > 0 || (n < 0 && errno != EINTR);  // an error is for the read to report
    }
    (void)sigprocmask(SIG_SETMASK, &before, nullptr);  // cannot fail: the mask was in place a moment ago
    return ready;
}

// Installed for the whole run, so a call elsewhere that a stop and a
// continue interrupt goes on as it would with no handler (SA_RESTART); the
// waits for input end at a signal all the same, as ppoll is never resumed.
void InstallHandlers() {
    if (g_handlersSet) {
        return;
    }
    g_handlersSet = true;
    struct sigaction ours {};
    ours.sa_handler = OnSignal;
    ours.sa_flags = SA_NODEFER | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (int sig : kSignals) {
        sigaddset(&ours.sa_mask, sig);
    }
    for (size_t i = 0; i < kSignalCount; ++i) {
        int sig = kSignals[i];
        sigdelset(&ours.sa_mask, sig);
        g_installed[i] = signals::InstallUnlessIgnored(sig, ours, &g_previous[i]);
        sigaddset(&ours.sa_mask, sig);
    }
}

// Only where the handler is still this one: one installed over it since
// (the store's, at an ending signal) hands the signal on to it.
void RestoreHandlers() {
    for (size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction current;
        // Cannot fail: the signal and the actions were all in use.
        if (g_installed[i] && sigaction(kSignals[i], &g_previous[i], &current) == 0 &&
            current.sa_handler != OnSignal) {
            (void)sigaction(kSignals[i], &current, nullptr);
        }
        g_installed[i] = false;
    }
}

// In the background a change stops the program (SIGTTOU) until it is
// brought to the foreground; the call then fails with EINTR and is made
// again, now in the foreground.
bool SetSettings(int fd, const struct termios& settings) {
    int result;
    do {
        result = tcsetattr(fd, TCSANOW, &settings);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Puts `settings` (key mode, or the settings from before it) on the
// terminal and records which it has, with the stop and the continue held
// off between the last change and the record. From the background the
// change waits to be in the foreground (SetSettings), and is made again
// there, held off, since a stop and a continue may have come after it.
// Continued in the background after all, it leaves the terminal to the job
// that has it, and the wait for a key takes key mode in the foreground.
// False when the terminal refused the change.
bool ChangeKeyMode(int fd, const struct termios& settings, bool keyMode) {
    const sigset_t jobSignals = JobSignals();
    sigset_t before;
    if (sigprocmask(SIG_BLOCK, &jobSignals, &before) != 0) {
        return false;
    }
    bool changed = true;
    if (!InForeground(fd)) {
        (void)sigprocmask(SIG_SETMASK, &before, nullptr);  // cannot fail: the mask was in place a moment ago
        changed = SetSettings(fd, settings);
        (void)sigprocmask(SIG_BLOCK, &jobSignals, nullptr);
    }
    if (changed && InForeground(fd)) {
        changed = tcsetattr(fd, TCSANOW, &settings) == 0;
        g_keyModeSet = changed && keyMode ? 1 : 0;
    } else {
        g_keyModeSet = 0;
    }
    if (!keyMode || !changed) {
        g_keyModeFd = -1;
    }
    (void)sigprocmask(SIG_SETMASK, &before, nullptr);
    return changed;
}

bool EnterKeyMode(int fd) {
    if (tcgetattr(fd, &g_saved) != 0) {
        return false;
    }
    InstallHandlers();
    g_keyMode = g_saved;
    g_keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    g_keyMode.c_cc[VMIN] = 1;
    g_keyMode.c_cc[VTIME] = 0;
    g_keyModeFd = fd;
    return ChangeKeyMode(fd, g_keyMode, true);
}

void LeaveKeyMode(int fd) {
    (void)ChangeKeyMode(fd, g_saved, false);
}

/*** keys ***/

// One byte, waiting as long as it takes. False on a hang-up or the end.
bool ReadByte(int fd, unsigned char& byte) {
    return ReadSome(fd, reinterpret_cast<char*>(&byte), 1) == 1;
}

// One byte that follows at once, as the rest of a key does.
bool ReadFollowingByte(int fd, unsigned char& byte) {
    return WaitForInput(fd, kFollowWaitMs) && ReadByte(fd, byte);
}

void Hold(unsigned char byte) {
    g_heldKey = byte;
}

// The continuation bytes of the UTF-8 character that `lead` begins, stored
// behind it in `character`; returns how many bytes it holds, `lead` included.
size_t TakeRestOfCharacter(int fd, unsigned char lead, char (&character)[4]) {
    const size_t length = utf8::CharacterLength(lead);
    character[0] = static_cast<char>(lead);
    unsigned char byte;
    size_t taken = 1;
    for (; taken < length; ++taken) {
        if (!ReadFollowingByte(fd, byte)) {
            break;
        }
        if (!utf8::IsContinuation(byte)) {
            Hold(byte);
            break;
        }
        character[taken] = static_cast<char>(byte);
    }
    return taken;
}

// The rest of a key that began with ESC. A byte that cannot belong to it
// (the start of the next key) is held for the next read.
void TakeRestOfEscape(int fd) {
    unsigned char byte;
    if (!ReadFollowingByte(fd, byte)) {
        return;  // Esc alone
    }
    if (byte == '[') {
        if (!ReadFollowingByte(fd, byte)) {
            return;
        }
        if (byte == '[') {
            ReadFollowingByte(fd, byte);
            return;
        }
        for (int n = 0; n < kMaxSequence && byte >= 0x20 && byte <= 0x3F; ++n) {
            if (!ReadFollowingByte(fd, byte)) {
                return;
            }
        }
        if (byte < 0x20 || byte > 0x7E) {
            Hold(byte);
        }
        return;
    }
    if (byte == 'O') {
        ReadFollowingByte(fd, byte);
        return;
    }
    if (byte < 0x20 || byte > 0x7E) {
        Hold(byte);  // Esc, then another key (Esc again, Enter, ...)
    }
}

}  // namespace

void ForgetHeldKey() {
    g_heldKey = -1;
}

void KeepSettingsAtSignals() {
    InstallHandlers();
}

void RestoreAtEnd() {
    SetIfInForeground(g_keyModeFd, g_saved);
    g_keyModeFd = -1;
    RestoreHandlers();
}

namespace {

// The first byte of the next key: the one held back from the last, or one
// read now.
bool TakeFirstByte(int fd, unsigned char& first) {
    if (g_heldKey >= 0) {
        first = static_cast<unsigned char>(g_heldKey);
        g_heldKey = -1;
        return true;
    }
    return ReadByte(fd, first);
}

// Whether `byte` is the control character `name` of the terminal's
// settings before key mode, unless that one is switched off.
bool IsControl(unsigned char byte, size_t name) {
    const cc_t control = g_saved.c_cc[name];
    return control != _POSIX_VDISABLE && byte == control;
}

}  // namespace

int ReadKey(int fd) {
    bool keyMode = EnterKeyMode(fd);
    unsigned char first;
    bool got = TakeFirstByte(fd, first);
    if (got && keyMode) {
        if (first == 0x1b) {
            TakeRestOfEscape(fd);
        } else {
            char character[4];
            TakeRestOfCharacter(fd, first, character);
        }
    }
    if (keyMode) {
        LeaveKeyMode(fd);
    }
    return got ? first : -1;
}

CKeyLine::CKeyLine(int fd) : m_fd(fd), m_keyMode(EnterKeyMode(fd)) {}

CKeyLine::~CKeyLine() {
    if (m_keyMode) {
        LeaveKeyMode(m_fd);
    }
}

CLineKey CKeyLine::Next() {
    CLineKey key{CLineKey::Kind::kOther, {}, 0};
    unsigned char first;
    if (!TakeFirstByte(m_fd, first)) {
        key.kind = CLineKey::Kind::kEnd;
        return key;
    }
    if (first == 0x1b) {
        TakeRestOfEscape(m_fd);
    } else if (IsControl(first, VERASE) || first == 0x7f || first == 0x08) {
        key.kind = CLineKey::Kind::kErase;
    } else if (IsControl(first, VKILL)) {
        key.kind = CLineKey::Kind::kKill;
    } else if (first == '\n' || first == '\r') {
        // Enter comes as CR, made LF by the terminal unless it is told not to.
        key.kind = CLineKey::Kind::kEnter;
    } else if (first >= 0x20) {
        key.size = TakeRestOfCharacter(m_fd, first, key.bytes);
        const display::Piece piece = display::FirstPiece(key.bytes, key.size);
        if (piece.shown && piece.size == key.size) {
            key.kind = CLineKey::Kind::kCharacter;
        }
    }
    return key;
}

}  // namespace terminal
