// The program's start on Windows. The C runtime hands main its arguments in
// the system's ANSI code page, which cannot name every file; they are taken
// from the wide command line instead and given on as UTF-8, as every path
// and text inside the program is, so --file with any name works as on POSIX.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "app/end_of_run.h"
#include "cli/command_line.h"
#include "console/console.h"
#include "system/system.h"

namespace {

// Room for the longest command line Windows passes (32767 UTF-16 units, at
// most three UTF-8 bytes each) and for as many arguments as it can hold.
constexpr size_t kArgumentBytes = 32768 * 3;
constexpr int kMaxArguments = 16384;

char g_argumentBytes[kArgumentBytes];
char* g_arguments[kMaxArguments + 1];

// The arguments as UTF-8 in `*argv`; false, leaving the C runtime's, when
// they cannot be had or do not fit.
bool Utf8Arguments(int* argc, char*** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return false;
    }
    bool ok = count <= kMaxArguments;
    size_t used = 0;
    for (int i = 0; ok && i < count; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, g_argumentBytes + used,
                                    static_cast<int>(kArgumentBytes - used), nullptr, nullptr);
        ok = n > 0;
        if (ok) {
            g_arguments[i] = g_argumentBytes + used;
            used += static_cast<size_t>(n);
        }
    }
    LocalFree(wide);
    if (!ok) {
        return false;
    }
    g_arguments[count] = nullptr;
    *argc = count;
    *argv = g_arguments;
    return true;
}

// What the program prints through the C streams (help, usage errors, an
// export) and reads through them (an import) are bytes as on POSIX: the C
// runtime's text mode would turn each line end into CR LF and stop a read
// at Ctrl-Z, and the same command would then give other bytes here.
void UseBinaryStreams() {
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace

int main(int argc, char* argv[]) {
    UseBinaryStreams();
    // Every signal handler the program installs for its run, in one place:
    // the console's for a hang-up, and the one that removes the store's
    // spare file when a signal ends the program.
    StartConsole();
    os::WatchEndingSignals();
    // Ctrl-C, Ctrl-Break and a closed window end the program from the
    // console handler's thread, through the system's own ExitProcess, and
    // never come back here. Whether the C runtime then runs what atexit was
    // given is its own business; the run's end is given to it, as the
    // output's send always was, so that such an end does what it did. At
    // any other end the run's end has already been done, and again finds
    // nothing left to do.
    (void)atexit(EndRun);
    Utf8Arguments(&argc, &argv);
    const int status = RunCommandLine(argc, argv);
    EndRun();
    return status;
}
