#include "app/end_of_run.h"
#include "cli/command_line.h"
#include "console/console.h"
#include "system/system.h"

int main(int argc, char* argv[]) {
    // Every signal handler the program installs for its run, in one place:
    // the console's for a hang-up, the one that removes the store's spare
    // file when a signal ends the program, and the file-size signal ignored.
    StartConsole();
    os::WatchEndingSignals();
    os::FailWritesPastTheSizeLimit();
    const int status = RunCommandLine(argc, argv);
    EndRun();
    return status;
}
