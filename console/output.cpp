// Output: collected in one buffer and sent in one write before every wait for
// input and at the run's end (EndConsole), so a whole screen reaches the
// terminal at once and every cursor move still lands between the texts it
// separates.

#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/terminal.h"
#include "text/display.h"

namespace {

// Room for the fullest screen: 100 listed records with their cursor moves
// take about 25 KiB. Should it ever fill, it is sent early; nothing is lost.
constexpr size_t kOutputSize = size_t{64} * 1024;

// The program has one screen, so the output's state is the file's own.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
char g_buffer[kOutputSize];
size_t g_used = 0;
int g_fd = 1;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// The screen's size, asked once for all the cursor moves between two sends:
// a window can only be resized to any effect while the program waits for
// input, and every wait begins with a send.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): one screen, as above.
terminal::ScreenSize g_screen;
bool g_screenKnown = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void Send() {
    // A refused write cannot be reported anywhere; the bytes are dropped.
    terminal::WriteAllToOutput(g_fd, g_buffer, g_used);
    g_used = 0;
    g_screenKnown = false;
}

void Put(char byte) {
    if (g_used == kOutputSize) {
        Send();
    }
    g_buffer[g_used++] = byte;
}

void Collect(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        Put(data[i]);
    }
}

// Texts up to a NUL or `size` bytes, shown as display::ForEachShownPiece says.
void CollectText(const char* text, size_t size) {
    if (text == nullptr) {
        return;
    }
    display::ForEachShownPiece(text, strnlen(text, size), [](const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            Put(bytes[i]);
        }
    });
}

void CollectSequence(const terminal::Sequence& seq) {
    Collect(seq.bytes, seq.size);
}

// The screen the cursor moves on. Output that is no terminal (a pipe, a
// file) has no last row: every row is placed, so a script that keeps the
// output finds each line of a long list on a row of its own. Its width stays
// the 80 columns the screens are drawn for.
terminal::ScreenSize ScreenOf(int fd) {
    if (!terminal::IsTerminal(fd)) {
        return terminal::ScreenSize{80, INT_MAX};
    }
    return terminal::SizeOf(fd);
}

// Puts the cursor at (column, row), 1-based; false, and the cursor where it
// is, when that is outside the screen.
bool MoveCursor(int column, int row) {
    if (!g_screenKnown) {
        g_screen = ScreenOf(g_fd);
        g_screenKnown = true;
    }
    if (column < 1 || column > g_screen.columns || row < 1 || row > g_screen.rows) {
        return false;
    }
    CollectSequence(terminal::CursorToSequence(column, row));
    return true;
}

}  // namespace

void ClearScreen() {
    CollectSequence(terminal::ClearScreenSequence());
}

void gotoxy(int column, int row) {
    (void)MoveCursor(column, row);
}

void WriteAtCursor(const char* text) {
    CollectText(text, SIZE_MAX);
}

void WriteAtCursor(const char* text, size_t size) {
    CollectText(text, size);
}

void WriteNumber(int32_t value) {
    char text[12];  // "-2147483648" and its NUL
    int n = snprintf(text, sizeof text, "%" PRId32, value);
    Collect(text, n > 0 ? static_cast<size_t>(n) : 0);
}

void EraseRow(int row) {
    if (MoveCursor(1, row)) {
        CollectSequence(terminal::EraseLineSequence());
    }
}

void FlushOutput() {
    Send();
}

int TerminalRows() {
    const int in = console_internal::InputFd();
    if (in < 0 || !terminal::IsTerminal(in) || !terminal::IsTerminal(g_fd)) {
        return 0;
    }
    return terminal::SizeOf(g_fd).rows;
}

void WriteOnLastRow(const char* text) {
    const int rows = TerminalRows();
    if (rows == 0) {
        return;
    }
    CollectSequence(terminal::SaveCursorSequence());
    CollectSequence(terminal::CursorToSequence(1, rows));
    CollectSequence(terminal::EraseLineSequence());
    CollectText(text, SIZE_MAX);
    CollectSequence(terminal::RestoreCursorSequence());
    Send();
}

namespace console_internal {

void UseOutput(int fd) {
    g_fd = fd;
    g_used = 0;
    g_screenKnown = false;
}

void CollectRaw(const char* bytes, size_t size) {
    Collect(bytes, size);
}

}  // namespace console_internal
