// The texts of --help and --version.
#pragma once

// Each writes its text on standard output and returns the exit status: 0,
// or 1 after a message when standard output cannot take it.
int WriteHelp();
int WriteVersion();
