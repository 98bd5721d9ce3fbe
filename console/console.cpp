// The single keystroke.
//
// On a terminal the key comes straight from the keyboard, so what was typed
// ahead on a line already read stays with the line reads. Input that is no
// terminal is a script with one answer a line: a key is the first byte of
// the next line, and an empty line is the Enter key.

#include "console/console.h"
#include "console/console_internal.h"
#include "console/terminal.h"

void StartConsole() {
    // Without the handler a hang-up ends the program by its default action;
    // that still leaves the file whole, so the run goes on either way.
    terminal::WatchForHangUp();
    // Whether a script is reading is settled now, before any hang-up. Only
    // a terminal is read key by key, so only there do the signals need to
    // keep its settings.
    if (console_internal::InputIsTerminal()) {
        terminal::KeepSettingsAtSignals();
    }
}

void EndConsole() {
    // The output first, as a screen is sent before the terminal is left.
    FlushOutput();
    terminal::RestoreAtEnd();
}

int getch() {
    FlushOutput();
    int fd = console_internal::InputFd();
    if (fd >= 0 && terminal::IsTerminal(fd)) {
        int key = terminal::ReadKey(fd);
        return key >= 0 ? key : kNoKey;
    }
    return console_internal::NextLineKey();
}
