// A line begun with a single key: the terminal read that key in key mode, so
// its own line mode never saw it and could neither echo nor erase it. The
// rest of the line is read here, key by key, with the echo and the editing
// a typed line has, and handed to the line reads whole.

#include <cstring>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/terminal.h"
#include "text/utf8.h"
#include "text/width.h"

namespace {

void Echo(const char* bytes) {
    console_internal::CollectRaw(bytes, strlen(bytes));
}

// Takes the last character of the `used` bytes of `line` off the screen and
// off the line, as a terminal's erase does; returns the bytes left.
size_t EraseLast(const char* line, size_t used) {
    if (used == 0) {
        return 0;
    }
    const size_t start = utf8::LastCharacterStart(line, used);
    for (int column = display::ColumnsOf(utf8::CodePoint(line + start, used - start)); column > 0; --column) {
        Echo("\b \b");
    }
    return start;
}

}  // namespace

void BeginLineWith(int key) {
    const int fd = console_internal::InputFd();
    if (key < 0x20 || key > 0x7e || fd < 0 || !terminal::IsTerminal(fd)) {
        return;
    }
    char line[console_internal::kKeyLineSize];
    line[0] = static_cast<char>(key);
    size_t used = 1;
    terminal::CKeyLine keys(fd);
    if (!keys.InKeyMode()) {
        // The terminal's line mode reads the rest, so the key goes in front
        // of it; only the key itself cannot be erased then.
        console_internal::PutLineInFront(line, used);
        return;
    }
    WriteAtCursor(line, used);
    for (;;) {
        FlushOutput();
        const terminal::CLineKey next = keys.Next();
        switch (next.kind) {
        case terminal::CLineKey::Kind::kCharacter:
            // Room is kept for the line end; keys beyond it are refused, as
            // a terminal's own line refuses them when full.
            if (used + next.size < sizeof line) {
                memcpy(line + used, next.bytes, next.size);
                WriteAtCursor(line + used, next.size);
                used += next.size;
            }
            break;
        case terminal::CLineKey::Kind::kErase:
            used = EraseLast(line, used);
            break;
        case terminal::CLineKey::Kind::kKill:
            while (used > 0) {
                used = EraseLast(line, used);
            }
            break;
        case terminal::CLineKey::Kind::kEnter:
            Echo("\r\n");
            FlushOutput();
            line[used++] = '\n';
            console_internal::PutLineInFront(line, used);
            return;
        case terminal::CLineKey::Kind::kEnd:
            return;
        case terminal::CLineKey::Kind::kOther:
            break;
        }
    }
}
