#include <windows.h>

#include <cstdio>
#include <cstring>

#include "system/os.h"
#include "system/wide_path_windows.h"

namespace os {

const int kNoSuchFile = ERROR_FILE_NOT_FOUND;
const int kNoSuchFolder = ERROR_PATH_NOT_FOUND;  // "The system cannot find the path specified"
const int kAlreadyExists = ERROR_ALREADY_EXISTS;
const int kNotALink = ERROR_NOT_A_REPARSE_POINT;
const int kTooManyLinks = ERROR_CANT_RESOLVE_FILENAME;
const int kInterrupted = -1;  // Windows calls are never cut short by a signal
const int kNameTooLong = ERROR_FILENAME_EXCED_RANGE;
const int kIsFolder = ERROR_DIRECTORY;
const int kIoError = ERROR_WRITE_FAULT;
const int kInvalidArgument = ERROR_INVALID_PARAMETER;
const int kNotPermitted = ERROR_PRIVILEGE_NOT_HELD;
const int kNotSupported = ERROR_NOT_SUPPORTED;
const int kWouldBlock = ERROR_LOCK_VIOLATION;
const int kNoAccess = ERROR_ACCESS_DENIED;

// MoveFileEx replaces a file, but nothing swaps two names in one step.
const bool kCanExchangeNames = false;

// A rename onto a file that any program holds open fails, and LockFileEx
// takes no folder.
const bool kLocksBesideFile = true;

const char* ErrorText(int code) {
    static char text[512];
    wchar_t wide[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, wide, sizeof wide / sizeof wide[0], nullptr);
    // The system ends its texts with a full stop and a line end; the program
    // puts a text into a sentence of its own.
    while (n > 0 &&
           (wide[n - 1] == L'\r' || wide[n - 1] == L'\n' || wide[n - 1] == L' ' || wide[n - 1] == L'.')) {
        --n;
    }
    wide[n] = L'\0';
    if (n == 0 || !NarrowText(wide, text, sizeof text)) {
        (void)snprintf(text, sizeof text, "System error %d", code);
    }
    return text;
}

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

size_t DriveLength(const char* path) {
    const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return letter && path[1] == ':' ? 2 : 0;
}

// A folder here takes its access rules from the folder above; there are no
// owners and modes to judge.
bool IsOwnAlone(CUserId, CGroupId, unsigned) {
    return true;
}

void OwnerName(CUserId, char* name, size_t size) {
    if (size > 0) {
        name[0] = '\0';
    }
}

// A name here is at most 255 UTF-16 units; as UTF-8 bytes it can be more,
// but 255 bytes are never too many.
size_t LongestName(int) {
    return 255;
}

// There is no file-size signal here: a write past a limit fails by itself.
void FailWritesPastTheSizeLimit() {}

CUserId UserId() {
    return 0;
}

// No spare file is ever made here (kCanExchangeNames), so there is nothing
// for a signal to remove.
void WatchEndingSignals() {}
void RemoveAtEndingSignal(const char*) {}
void KeepAtEndingSignal(const char*) {}

}  // namespace os
