#include "system/wide_path_windows.h"

#include <windows.h>

namespace os {

bool WidePath(const char* path, wchar_t* out, size_t outSize) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, out, static_cast<int>(outSize));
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
