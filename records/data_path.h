// Where the student file lives. The program names it "c:\students.bin", as
// it always has; on this system the drive-C root stands for the program's
// folder in the user's data directory.
#pragma once

#include <cstddef>

// Maps a name beginning with "c:\" or "C:\" to the rest of the name (its
// backslashes turned into slashes) inside
//   $XDG_DATA_HOME/studentdb/                  when XDG_DATA_HOME is an absolute path,
//   $HOME/.local/share/studentdb/              else when HOME is set and not empty,
//   the current folder                         else.
// Any other name is used as it is. Returns false, leaving `out` empty, when
// the result does not fit in `outSize` bytes with its NUL: a cut path could
// name some other file.
bool MapDataPath(const char* name, char* out, size_t outSize);
