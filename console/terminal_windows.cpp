// The console on Windows.
//
// Output to a console: each send (a whole screen) is taken apart into its
// texts, written from UTF-8 as UTF-16 with WriteConsoleW whatever the
// console's code page, and the few sequences of terminal_sequences.cpp,
// which become the console's own calls for clearing and placing the cursor.
// Output that is no console (a pipe, a file) gets the bytes as they are,
// sequences and all, as on a POSIX system.
//
// Typed lines come from the console's own line mode, with its echo and
// editing, through ReadConsoleW, so any character arrives as UTF-8 whatever
// the console's code page; Ctrl-Z at the start of a line is the end of input,
// as Ctrl-D is on a POSIX terminal. A key is read with ReadConsoleInputW with
// line mode and echo off for as long as the read lasts. Ctrl-C and
// Ctrl-Break still end the program, and closing the console window too: the
// handler below puts the console's modes back first.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/terminal.h"
#include "io/console_text_windows.h"
#include "io/windows_handle.h"
#include "io/write_all.h"

namespace terminal {

namespace {

bool IsConsole(HANDLE h, DWORD* mode) {
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, mode) != 0;
}

/*** the modes, and putting them back ***/

// A console handle whose mode the program has changed, and the mode it had.
struct CChangedMode {
    HANDLE handle;
    DWORD mode;
    volatile LONG changed;
};

CChangedMode g_input{};  // during a key read

void PutBack(CChangedMode& changed) {
    if (InterlockedExchange(&changed.changed, 0) != 0) {
        SetConsoleMode(changed.handle, changed.mode);
    }
}

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or a close arrives.
// FALSE lets the system's handler end the program as it always does.
BOOL WINAPI OnConsoleEvent(DWORD) {
    PutBack(g_input);
    return FALSE;
}

bool WatchConsoleEvents() {
    static const bool s_handlerSet = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
    return s_handlerSet;
}

bool SetMode(CChangedMode& changed, HANDLE h, DWORD saved, DWORD mode) {
    WatchConsoleEvents();
    changed.handle = h;
    changed.mode = saved;
    InterlockedExchange(&changed.changed, 1);
    if (!SetConsoleMode(h, mode)) {
        InterlockedExchange(&changed.changed, 0);
        return false;
    }
    return true;
}

/*** output ***/

// The window's top left corner in the screen buffer, and its size.
bool Window(HANDLE h, SMALL_RECT& window, WORD& attributes, SHORT& bufferWidth) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(h, &info)) {
        return false;
    }
    window = info.srWindow;
    attributes = info.wAttributes;
    bufferWidth = info.dwSize.X;
    return true;
}

// Does what a sequence of terminal_sequences.cpp asks, with the console's
// own calls: "ESC [ H", "ESC [ 2 J" and "ESC [ row ; col H", relative to the
// window as a terminal's screen is, "ESC [ s" and "ESC [ u" (the cursor
// saved and put back) and "ESC [ 2 K" (the cursor's row blanked). The window is asked for each sequence,
// not once a send: text written before it may have scrolled the window, as
// it scrolls a terminal's screen.
void Obey(HANDLE h, int params[2], int count, char final) {
    SMALL_RECT window;
    WORD attributes;
    SHORT bufferWidth;
    if (!Window(h, window, attributes, bufferWidth)) {
        return;
    }
    if (final == 'H') {
        int row = count >= 1 && params[0] > 0 ? params[0] : 1;
        int column = count >= 2 && params[1] > 0 ? params[1] : 1;
        COORD at{static_cast<SHORT>(window.Left + column - 1), static_cast<SHORT>(window.Top + row - 1)};
        SetConsoleCursorPosition(h, at);
    } else if (final == 's' || final == 'u') {
        static COORD s_saved{0, 0};
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (final == 'u') {
            SetConsoleCursorPosition(h, s_saved);
        } else if (GetConsoleScreenBufferInfo(h, &info)) {
            s_saved = info.dwCursorPosition;
        }
    } else if (final == 'K' && count == 1 && params[0] == 2) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(h, &info)) {
            COORD from{0, info.dwCursorPosition.Y};
            DWORD done;
            FillConsoleOutputCharacterW(h, L' ', static_cast<DWORD>(bufferWidth), from, &done);
            FillConsoleOutputAttribute(h, attributes, static_cast<DWORD>(bufferWidth), from, &done);
        }
    } else if (final == 'J' && count == 1 && params[0] == 2) {
        COORD from{0, window.Top};
        DWORD cells = static_cast<DWORD>(bufferWidth) * static_cast<DWORD>(window.Bottom - window.Top + 1);
        DWORD done;
        FillConsoleOutputCharacterW(h, L' ', cells, from, &done);
        FillConsoleOutputAttribute(h, attributes, cells, from, &done);
    }
}

// The program's bytes on a console: texts written as they are, and its few
// sequences turned into calls (the console's own virtual-terminal mode is
// not used: not every console has one that keeps its cursor right).
bool WriteToConsole(HANDLE h, const char* data, size_t size) {
    bool ok = true;
    size_t i = 0;
    while (i < size) {
        if (data[i] != '\x1b') {
            size_t j = i;
            while (j < size && data[j] != '\x1b') {
                ++j;
            }
            // The output sends whole characters only, so a run never
            // starts or ends inside one.
            ok = io::WriteConsoleUtf8(h, data + i, j - i) && ok;
            i = j;
            continue;
        }
        int params[2] = {0, 0};
        int count = 0;
        i += 2;  // ESC [
        while (i < size && ((data[i] >= '0' && data[i] <= '9') || data[i] == ';')) {
            if (count == 0) {
                count = 1;
            }
            if (data[i] == ';') {
                count = count < 2 ? count + 1 : count;
            } else if (params[count - 1] < 10000) {
                params[count - 1] = params[count - 1] * 10 + (data[i] - '0');
            }
            ++i;
        }
        if (i < size) {
            Obey(h, params, count, data[i]);
            ++i;
        }
    }
    return ok;
}

/*** keys ***/

bool IsModifierOnly(WORD key) {
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
        return true;
    default:
        return false;
    }
}

// The next key pressed, or false when the console cannot be read.
bool NextKeyDown(HANDLE h, KEY_EVENT_RECORD& key) {
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(h, &record, 1, &n) || n == 0) {
            return false;
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            !(record.Event.KeyEvent.uChar.UnicodeChar == 0 &&
              IsModifierOnly(record.Event.KeyEvent.wVirtualKeyCode))) {
            key = record.Event.KeyEvent;
            return true;
        }
    }
}

// The character of `key` in UTF-8, in `out` of `size` bytes, converted with
// `flags`. A character past U+FFFF comes as two keys, a surrogate pair, so
// the next key down is its second half. Returns the bytes written, 0 when
// it does not convert.
int Utf8Of(HANDLE h, const KEY_EVENT_RECORD& key, DWORD flags, char* out, int size) {
    wchar_t c[2] = {key.uChar.UnicodeChar, 0};
    int units = 1;
    KEY_EVENT_RECORD low;
    if (c[0] >= 0xD800 && c[0] <= 0xDBFF && NextKeyDown(h, low)) {
        c[1] = low.uChar.UnicodeChar;
        units = 2;
    }
    return WideCharToMultiByte(CP_UTF8, flags, c, units, out, size, nullptr, nullptr);
}

// The first byte of the key, as a POSIX terminal would send it: a character
// in UTF-8, Enter as a line feed; a key with no character (an arrow, a
// function key) is 224 when it is one of the separate keys, else 0, as the
// C runtime's _getch gives its first byte; its second byte is not given.
int FirstByteOf(HANDLE h, const KEY_EVENT_RECORD& key) {
    const wchar_t c = key.uChar.UnicodeChar;
    if (c == 0) {
        return (key.dwControlKeyState & ENHANCED_KEY) != 0 ? 224 : 0;
    }
    if (c == L'\r') {
        return '\n';
    }
    char utf8[8];
    int n = Utf8Of(h, key, 0, utf8, sizeof utf8);
    return n > 0 ? static_cast<unsigned char>(utf8[0]) : '?';
}

}  // namespace

ScreenSize SizeOf(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(io::HandleOf(fd), &info)) {
        return ScreenSize{80, 25};
    }
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns <= 0 || rows <= 0) {
        return ScreenSize{80, 25};
    }
    return ScreenSize{columns, rows};
}

bool IsTerminal(int fd) {
    DWORD mode;
    return IsConsole(io::HandleOf(fd), &mode);
}

bool WriteAllToOutput(int fd, const char* data, size_t size) {
    HANDLE h = io::HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD mode;
    if (IsConsole(h, &mode)) {
        return WriteToConsole(h, data, size);
    }
    const auto write = [h](const char* bytes, size_t count, size_t* taken) -> int {
        DWORD written = 0;
        if (!WriteFile(h, bytes, io::ChunkOf(count), &written, nullptr)) {
            const DWORD code = GetLastError();
            return code != ERROR_SUCCESS ? static_cast<int>(code) : ERROR_WRITE_FAULT;
        }
        *taken = written;
        return 0;
    };
    // WriteFile is never cut short by a signal: no code asks for the write
    // again.
    return io::WriteAllThroughCodedCall(write, data, size, -1, ERROR_WRITE_FAULT) == 0;
}

// Closing the console window is Windows' hang-up. The system ends the
// program soon after the handler returns, whatever it does; a save cut
// short there leaves the old file or the new one whole, as after a crash,
// and its temporary file goes with the next save.
bool WatchForHangUp() {
    return WatchConsoleEvents();
}

// The handler of the console's events, set with the hang-up's, already
// puts the modes back at Ctrl-C, Ctrl-Break and a close.
void KeepSettingsAtSignals() {}

// Every key read puts the input's mode back itself, and that handler at the
// ends the system makes: nothing is left for the run's end.
void RestoreAtEnd() {}

size_t ReadSome(int fd, char* buffer, size_t size) {
    HANDLE h = io::HandleOf(fd);
    DWORD mode;
    if (h == INVALID_HANDLE_VALUE || size == 0) {
        return 0;
    }
    if (!IsConsole(h, &mode)) {
        DWORD got = 0;
        DWORD chunk = io::ChunkOf(size);
        return ReadFile(h, buffer, chunk, &got, nullptr) ? got : 0;
    }
    // At most three UTF-8 bytes a UTF-16 unit; one unit more for the second
    // half of a character that the read cut in two.
    wchar_t wide[1024];
    size_t room = size / 3 > 0 ? size / 3 - (size / 3 > 1 ? 1 : 0) : 0;
    DWORD want = static_cast<DWORD>(room < 1023 ? room : 1023);
    DWORD got = 0;
    if (want == 0 || !ReadConsoleW(h, wide, want, &got, nullptr) || got == 0 || wide[0] == 0x1A) {
        return 0;
    }
    if (wide[got - 1] >= 0xD800 && wide[got - 1] <= 0xDBFF) {
        DWORD more = 0;
        if (ReadConsoleW(h, wide + got, 1, &more, nullptr)) {
            got += more;
        }
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(got), buffer, static_cast<int>(size),
                                nullptr, nullptr);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

namespace {

// Key mode on the console `h`, whose mode was `saved`: no line mode, no echo.
bool EnterKeyMode(HANDLE h, DWORD saved) {
    const DWORD keyMode =
        (saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT;
    return SetMode(g_input, h, saved, keyMode);
}

}  // namespace

int ReadKey(int fd) {
    HANDLE h = io::HandleOf(fd);
    DWORD saved;
    if (!IsConsole(h, &saved)) {
        return -1;
    }
    bool changed = EnterKeyMode(h, saved);
    KEY_EVENT_RECORD key;
    int first = NextKeyDown(h, key) ? FirstByteOf(h, key) : -1;
    if (changed) {
        PutBack(g_input);
    }
    return first;
}

CKeyLine::CKeyLine(int fd) : m_fd(fd), m_keyMode(false) {
    DWORD saved;
    const HANDLE h = io::HandleOf(fd);
    m_keyMode = IsConsole(h, &saved) && EnterKeyMode(h, saved);
}

CKeyLine::~CKeyLine() {
    if (m_keyMode) {
        PutBack(g_input);
    }
}

CLineKey CKeyLine::Next() {
    CLineKey line{CLineKey::Kind::kOther, {}, 0};
    const HANDLE h = io::HandleOf(m_fd);
    KEY_EVENT_RECORD key;
    if (!NextKeyDown(h, key)) {
        line.kind = CLineKey::Kind::kEnd;
        return line;
    }
    const wchar_t c = key.uChar.UnicodeChar;
    if (c == L'\r') {
        line.kind = CLineKey::Kind::kEnter;
    } else if (c == 0x08 || c == 0x7f) {
        line.kind = CLineKey::Kind::kErase;
    } else if (c == 0x1b || c == 0x15 || key.wVirtualKeyCode == VK_ESCAPE) {
        // Not every console gives Esc its character (wine's on a terminal
        // gives none), so its key code counts too.
        line.kind = CLineKey::Kind::kKill;
    } else if (c >= 0x20 && !(c >= 0x80 && c <= 0x9f)) {
        const int n = Utf8Of(h, key, WC_ERR_INVALID_CHARS, line.bytes, sizeof line.bytes);
        if (n > 0) {
            line.kind = CLineKey::Kind::kCharacter;
            line.size = static_cast<size_t>(n);
        }
    }
    return line;
}

// No key is ever held back here: a key record is taken whole.
void ForgetHeldKey() {}

}  // namespace terminal
