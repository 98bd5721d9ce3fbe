#include "system/wide_path_windows.h"

#include <windows.h>

#include <cwchar>

namespace os {

namespace {

// The longest path the wide calls take as it is: MAX_PATH, less the 12
// units of an 8.3 name that CreateDirectoryW keeps room for.
constexpr size_t kPlainPathLength = MAX_PATH - 12;

bool StartsWith(const wchar_t* text, const wchar_t* start) {
    return wcsncmp(text, start, wcslen(start)) == 0;
}

// `path` (in `out`) in the \\?\ form, which the wide calls take past
// MAX_PATH whatever the system's long-path setting: made absolute with no
// "." or ".." and with backslashes only, since that form is used exactly as
// written, then prefixed, \\server\share as \\?\UNC\server\share.
bool LongForm(wchar_t* out, size_t outSize) {
    if (StartsWith(out, L"\\\\?\\") || StartsWith(out, L"\\\\.\\")) {
        return true;  // a device or a long form already
    }
    wchar_t full[kWidePathSize];
    const DWORD n = GetFullPathNameW(out, kWidePathSize, full, nullptr);
    if (n == 0 || n >= kWidePathSize) {
        SetLastError(n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const bool unc = StartsWith(full, L"\\\\");
    const wchar_t* prefix = unc ? L"\\\\?\\UNC\\" : L"\\\\?\\";
    const wchar_t* rest = unc ? full + 2 : full;
    if (wcslen(prefix) + wcslen(rest) >= outSize) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    wcscpy(out, prefix);
    wcscat(out, rest);
    return true;
}

}  // namespace

bool WidePath(const char* path, wchar_t* out, size_t outSize) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, out, static_cast<int>(outSize));
    if (n > 0 && static_cast<size_t>(n - 1) >= kPlainPathLength && !LongForm(out, outSize)) {
        n = 0;
    }
    if (n <= 0) {
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
        }
        if (outSize > 0) {
            out[0] = L'\0';
        }
        return false;
    }
    return true;
}

bool NarrowText(const wchar_t* text, char* out, size_t outSize) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, static_cast<int>(outSize), nullptr, nullptr);
    if (n <= 0) {
        if (outSize > 0) {
            out[0] = '\0';
        }
        return false;
    }
    return true;
}

}  // namespace os
