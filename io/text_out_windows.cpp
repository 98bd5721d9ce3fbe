#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "io/console_text_windows.h"
#include "io/text_out.h"
#include "io/windows_handle.h"
#include "text/utf8.h"

namespace io {

namespace {

// A piece of text converted at a time, cut at a whole character; never more
// UTF-16 units than UTF-8 bytes.
constexpr size_t kPiece = size_t{16} * 1024;
wchar_t g_wide[kPiece];

// Room for a message made printf style: the longest path Windows hands a
// program (32767 UTF-16 units, three UTF-8 bytes at most each) and its reason.
constexpr size_t kFormattedSize = size_t{32768} * 3 + 1024;
char g_formatted[kFormattedSize];

bool WriteWide(HANDLE h, const wchar_t* text, size_t count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(h, text, ChunkOf(count), &written, nullptr) || written == 0) {
            return false;
        }
        text += written;
        count -= written;
    }
    return true;
}

// The console behind `stream`, with what the stream holds already written
// ahead of it; INVALID_HANDLE_VALUE when the stream is no console.
HANDLE ConsoleOf(FILE* stream) {
    HANDLE h = HandleOf(_fileno(stream));
    DWORD mode;
    if (h == INVALID_HANDLE_VALUE || GetConsoleMode(h, &mode) == 0) {
        return INVALID_HANDLE_VALUE;
    }
    (void)fflush(stream);  // a failure shows in the write that follows
    return h;
}

bool WriteToConsole(HANDLE h, const char* text, size_t size) {
    if (WriteConsoleUtf8(h, text, size)) {
        return true;
    }
    errno = EIO;  // the console gives no errno of its own
    return false;
}

}  // namespace

bool WriteConsoleUtf8(HANDLE h, const char* text, size_t size) {
    while (size > 0) {
        size_t piece = size <= kPiece ? size : utf8::CutLength(text, kPiece);
        piece = piece != 0 ? piece : kPiece;
        int n =
            MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(piece), g_wide, static_cast<int>(kPiece));
        if (n <= 0 || !WriteWide(h, g_wide, static_cast<size_t>(n))) {
            return false;
        }
        text += piece;
        size -= piece;
    }
    return true;
}

bool WriteToStream(FILE* stream, const char* text, size_t size) {
    HANDLE console = ConsoleOf(stream);
    if (console != INVALID_HANDLE_VALUE) {
        return WriteToConsole(console, text, size);
    }
    return size == 0 || fwrite(text, 1, size, stream) == size;
}

bool PrintToStreamV(FILE* stream, const char* format, va_list args) {
    HANDLE console = ConsoleOf(stream);
    if (console == INVALID_HANDLE_VALUE) {
        return vfprintf(stream, format, args) >= 0;
    }
    int n = vsnprintf(g_formatted, kFormattedSize, format, args);
    if (n < 0) {
        return false;
    }
    // A message too long for the room is shown cut, at a whole character.
    size_t size = static_cast<size_t>(n) < kFormattedSize ? static_cast<size_t>(n)
                                                          : utf8::CutLength(g_formatted, kFormattedSize - 1);
    return WriteToConsole(console, g_formatted, size);
}

}  // namespace io
