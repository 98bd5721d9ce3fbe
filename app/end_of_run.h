// The run's end: what the rooms leave for the program's very end, done here
// and nowhere else, in one order, by the entry on each system. No room
// registers a function with atexit; each gives its own end, and the entry
// calls it once the command line has done its work and returned, on every
// way out of the run (the exit choice, the end of input, a hang-up, a
// command's end, --help or --version, a usage error or a failure): no code
// of the program ends it but by returning to main. A signal that ends the
// program never comes back here; the handlers the entry installs do their
// part then. On Windows, whose console events end the program from another
// thread, the entry also gives EndRun to atexit (see main_windows.cpp).
#pragma once

#include "cli/command_line.h"
#include "console/console.h"

// In this order:
//   1. The console's end: the output still collected is sent (every wait
//      for input sends it too, so this is for a text drawn after the last
//      wait), then the terminal's settings are put back, and the signal
//      actions that the handlers keeping them replaced.
//   2. The command line's end: the store's spare file removed. Last: what
//      the user sees comes first, and while the output is sent, a signal
//      that ends the program still removes the spare through its handler.
//      (The store's destructor, at the static objects' end after main,
//      then finds nothing left to remove.)
inline void EndRun() {
    EndConsole();
    EndCommandLine();
}
