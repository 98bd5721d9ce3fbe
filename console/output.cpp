// Output: collected in one buffer and sent in one write before every wait for
// input and at exit, so a whole screen reaches the terminal at once and every
// cursor move still lands between the texts it separates.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/terminal.h"

namespace {

// Room for the fullest screen: 100 listed records with their cursor moves
// take about 25 KiB. Should it ever fill, it is sent early; nothing is lost.
constexpr size_t kOutputSize = 64 * 1024;

char g_buffer[kOutputSize];
size_t g_used = 0;
int g_fd = 1;
bool g_exitHookSet = false;

// The last byte output is a C2 that ended a text. A next text beginning with
// 80..9F would complete it to a C1 control on the terminal, so that byte is
// shown as "?", and the C2 too while it is still in the buffer.
bool g_textEndsInC2 = false;

// Output still collected when the program ends is sent then.
void SendAtExit() {
    if (!g_exitHookSet) {
        g_exitHookSet = atexit(FlushOutput) == 0;
    }
}

// The screen's size, asked once for all the cursor moves between two sends:
// a window can only be resized to any effect while the program waits for
// input, and every wait begins with a send.
terminal::ScreenSize g_screen;
bool g_screenKnown = false;

void Send() {
    // A refused write cannot be reported anywhere; the bytes are dropped.
    terminal::WriteAll(g_fd, g_buffer, g_used);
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
    SendAtExit();
    g_textEndsInC2 = false;
    for (size_t i = 0; i < size; ++i) {
        Put(data[i]);
    }
}

// The second byte of the UTF-8 form of a C1 control (C2 80 to C2 9F).
bool IsC1Second(int byte) {
    return byte >= 0x80 && byte <= 0x9F;
}

// Texts up to a NUL or `size` bytes, with every control shown as "?".
void CollectText(const char* text, size_t size) {
    if (text == nullptr) {
        return;
    }
    SendAtExit();
    auto at = [&](size_t k) -> int {
        return k < size && text[k] != '\0' ? static_cast<unsigned char>(text[k]) : -1;
    };
    bool pairing = g_textEndsInC2;
    g_textEndsInC2 = false;
    size_t i = 0;
    bool lastWasC2 = false;
    if (pairing && IsC1Second(at(0))) {
        if (g_used > 0) {
            g_buffer[g_used - 1] = '?';  // the pair is one "?"
        } else {
            Put('?');  // the C2 has gone out with a flush before a read
        }
        i = 1;
    }
    for (int c = at(i); c >= 0; c = at(i)) {
        lastWasC2 = false;
        if (c < 32 || c == 127) {
            Put('?');
            ++i;
        } else if (c == 0xC2 && IsC1Second(at(i + 1))) {
            Put('?');
            i += 2;
        } else {
            Put(static_cast<char>(c));
            lastWasC2 = c == 0xC2;
            ++i;
        }
    }
    g_textEndsInC2 = i == 0 ? pairing : lastWasC2;
}

void CollectSequence(const terminal::Sequence& seq) {
    Collect(seq.bytes, seq.size);
}

}  // namespace

void ClearScreen() {
    CollectSequence(terminal::ClearScreenSequence());
}

void gotoxy(int column, int row) {
    if (!g_screenKnown) {
        g_screen = terminal::SizeOf(g_fd);
        g_screenKnown = true;
    }
    if (column < 1 || column > g_screen.columns || row < 1 || row > g_screen.rows) {
        return;
    }
    CollectSequence(terminal::CursorToSequence(column, row));
}

void WriteText(const char* text) {
    CollectText(text, SIZE_MAX);
}

void WriteText(const char* text, size_t size) {
    CollectText(text, size);
}

void WriteNumber(int32_t value) {
    char text[12];  // "-2147483648" and its NUL
    int n = snprintf(text, sizeof text, "%" PRId32, value);
    Collect(text, n > 0 ? static_cast<size_t>(n) : 0);
}

void FlushOutput() {
    Send();
}

namespace console_internal {

int OutputFd() {
    return g_fd;
}

void UseOutputFd(int fd) {
    g_fd = fd;
    g_used = 0;
    g_screenKnown = false;
    g_textEndsInC2 = false;
}

}  // namespace console_internal
