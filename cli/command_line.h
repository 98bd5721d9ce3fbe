// The command line: the options every use of the program shares, the
// subcommands, and the menu when there is no subcommand.
#pragma once

// The exit statuses of every run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;     // after a "studentdb: ..." message
inline constexpr int kExitUsageError = 2;  // the student file untouched

// Reads the command line and does what it asks; returns the exit status.
// Without arguments this is the menu on the student file in the data folder.
int RunCommandLine(int argc, char* argv[]);

// What the run leaves for its very end, once RunCommandLine has returned
// and nothing more is read or saved: the store's spare file, removed.
void EndCommandLine();
