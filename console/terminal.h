// Everything the console knows about the operating system and the terminal:
// descriptors, terminal modes, signals and escape sequences. The rest of the
// console layer is plain byte handling on top of these calls, so a console of
// another system would replace this header's implementation only.
#pragma once

#include <cstddef>

namespace terminal {

struct ScreenSize {
    int columns;
    int rows;
};

// The size of the terminal behind `fd`, asked afresh on every call so that a
// resized window counts; 80 x 25 when it reports no size (or `fd` is no
// terminal).
ScreenSize SizeOf(int fd);

bool IsTerminal(int fd);

// Writes all `size` bytes to the console's output `fd` (a terminal, a pipe
// or a file), resuming after signals and partial writes. Returns false when
// the descriptor refuses them or takes none (see io/write_all.h).
bool WriteAllToOutput(int fd, const char* data, size_t size);

// Makes a hang-up the end of input instead of the end of the program; call
// once at the program's start. SIGHUP is then held back everywhere but in
// the waits for input, so it never cuts a save short and always ends the
// wait it comes before or during. A SIGHUP ignored at start stays ignored.
// Returns false when the handler could not be set (SIGHUP then keeps its
// default action).
bool WatchForHangUp();

// Installs, for the whole run, the handlers that put the terminal's
// settings back when a signal ends or stops the program during a key read,
// until RestoreAtEnd removes them; call once at the program's start, after
// WatchForHangUp, whose handler they hand a hang-up on to. A key read
// installs them itself where this was not called.
void KeepSettingsAtSignals();

// At the run's end (the console's end calls it): puts the terminal's
// settings back, should a key read still have key mode, and the signals'
// actions from before KeepSettingsAtSignals. Nothing where neither was set.
void RestoreAtEnd();

// Waits for input and reads at most `size` bytes. Returns how many were read;
// 0 at the end of input or on an error (a hang-up, a bad descriptor). Once
// the program has had a SIGHUP, every read here and in ReadKey ends at once.
size_t ReadSome(int fd, char* buffer, size_t size);

// A short run of bytes that makes the terminal do something.
struct Sequence {
    char bytes[32];
    size_t size;
};

Sequence ClearScreenSequence();
// Moves the cursor to (column, row), 1-based; the caller checks the bounds.
Sequence CursorToSequence(int column, int row);
// Saves the cursor's position, and puts it back where it was saved.
Sequence SaveCursorSequence();
Sequence RestoreCursorSequence();
// Blanks the row the cursor is on; the cursor stays.
Sequence EraseLineSequence();

// Reads one keystroke from the terminal `fd` without echo and without Enter,
// and returns its first byte (0 to 255). An escape sequence or a UTF-8
// character is consumed whole. Returns -1 at once on a hang-up or the end of
// input. The terminal's settings are the same afterwards, and also when the
// program is ended (crashes included) or stopped by a signal while waiting.
int ReadKey(int fd);

// Forgets a byte held back from an earlier keystroke (for tests that start
// afresh on another terminal).
void ForgetHeldKey();

// A keystroke as a line typed key by key takes it.
struct CLineKey {
    enum class Kind {
        kCharacter,  // a printable character, whole, in `bytes`
        kErase,      // takes back the last character
        kKill,       // takes back the whole line
        kEnter,      // ends the line
        kOther,      // any other key (a control, an arrow, a function key)
        kEnd         // the end of input, or a hang-up
    };
    Kind kind;
    char bytes[4];
    size_t size;
};

// A line read key by key, in key mode from construction to destruction,
// for a line whose first key was read as a single key: the terminal's own
// line mode would neither know that key nor let it be erased, and between
// two key reads it would echo and hold the next keys itself. The terminal's
// settings are kept as ReadKey keeps them, on every way out.
class CKeyLine {
public:
    explicit CKeyLine(int fd);
    ~CKeyLine();
    CKeyLine(const CKeyLine&) = delete;
    CKeyLine& operator=(const CKeyLine&) = delete;

    // False when the terminal could not be put in key mode: its own line
    // mode then reads the line, with its echo and editing.
    bool InKeyMode() const {
        return m_keyMode;
    }
    // The next keystroke. The erase key is the terminal's own (VERASE on
    // POSIX), DEL and Ctrl-H too; the kill key its own (VKILL), on Windows
    // Esc and Ctrl-U, as the console's line editing has it there.
    CLineKey Next();

private:
    int m_fd;
    bool m_keyMode;
};

}  // namespace terminal
