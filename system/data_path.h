// Where the student file lives. The program names it "c:\students.bin", as
// it always has; the drive-C root stands for the program's folder in the
// user's data directory.
#pragma once

#include <cstddef>

// Maps a name beginning with "c:\" or "C:\" to the rest of the name inside
// the program's data folder. On POSIX (the name's backslashes turned into
// slashes) that is
//   $XDG_DATA_HOME/studentdb/                  when XDG_DATA_HOME is an absolute path,
//   $HOME/.local/share/studentdb/              else when HOME is set and not empty,
//   the current folder                         else;
// on Windows, where "C:\folder\file" is a real path and so only a name
// right in the root is mapped, it is the user's local application data
// folder (the known folder LocalAppData, %LOCALAPPDATA%) with "\studentdb\",
// or the current folder when the system names none.
// Any other name is used as it is. Returns false, leaving `out` empty, when
// the result does not fit in `outSize` bytes with its NUL: a cut path could
// name some other file.
bool MapDataPath(const char* name, char* out, size_t outSize);

// The data folder's place in words, for --help: on POSIX
// "$XDG_DATA_HOME/studentdb (or ~/.local/share/studentdb)", on Windows
// "%LOCALAPPDATA%\studentdb".
extern const char kDataFolderInWords[];

inline bool IsDriveCRoot(const char* name) {
    return (name[0] == 'c' || name[0] == 'C') && name[1] == ':' && name[2] == '\\';
}
