// What the store's shared code asks of the operating system besides the
// CFileSystem seam: the few error codes it tells apart or reports itself,
// the system's text for an error, and how paths are cut. One implementation
// per system: system_posix.cpp and system_windows.cpp.
#pragma once

namespace os {

// Error codes as the seam's calls leave them in errno: errno values on
// POSIX; on Windows the system's own codes (GetLastError), so that the text
// for them is the system's.
extern const int kNoSuchFile;     // nothing at that path, or a folder on it missing
extern const int kAlreadyExists;  // a folder made where one is
extern const int kNotALink;       // a link read that is none
extern const int kTooManyLinks;   // links that lead round in a circle
extern const int kInterrupted;    // a call cut short by a signal, to be made again
extern const int kNameTooLong;
extern const int kIsFolder;
extern const int kIoError;
extern const int kInvalidArgument;
extern const int kNotPermitted;  // a change of owner this user may not make

// The system's text for `code`, in UTF-8, one line with no final full stop.
const char* ErrorText(int code);

// '/' on POSIX; '\' and '/' on Windows.
bool IsPathSeparator(char c);

}  // namespace os
