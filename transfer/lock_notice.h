// The wait for another program's lock, as the command line shows it: one
// line on the error stream once the wait has lasted a second.
#pragma once

#include <chrono>
#include <cstdio>

#include "store/store.h"

// A wait for the student file's lock that, once it has lasted long enough,
// writes "Waiting for another program to finish with the student file..."
// on `err` (which must outlive the wait), and gives up after `giveUpAfter`.
CLockWait NoticeOnErrorStream(FILE* err, std::chrono::milliseconds giveUpAfter);
