#include "cli/command_line.h"
#include "console/console.h"

int main(int argc, char* argv[]) {
    StartConsole();
    return RunCommandLine(argc, argv);
}
