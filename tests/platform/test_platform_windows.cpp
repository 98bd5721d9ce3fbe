#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_platform.h"

namespace test_platform {

bool MakePipe(int fds[2]) {
    return _pipe(fds, 1 << 20, _O_BINARY) == 0;
}

long ReadSome(int fd, void* data, size_t size) {
    return _read(fd, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
}

long WriteSome(int fd, const void* data, size_t size) {
    return _write(fd, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
}

// A pipe has no poll on Windows: it is asked how much it holds until the
// time is up. A broken pipe has reached its end, which a read then sees.
bool WaitReadable(int fd, int ms) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) || available > 0) {
            return true;
        }
        if (GetTickCount64() >= until) {
            return false;
        }
        Sleep(1);
    }
}

const char* NullDevice() {
    return "NUL";
}

void SetEnv(const char* name, const char* value) {
    _putenv_s(name, value ? value : "");
}

// The C runtime's tmpfile makes its files in the root of the drive, which
// a user may not write, and under wine two test programs at once can pick
// the same name; the system names one in the user's temporary folder.
FILE* OpenTempFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, L"sdb", 0, path) == 0) {
        return nullptr;
    }
    return _wfopen(path, L"w+bD");  // D: removed when closed
}

std::string MakeTempDir(const char* prefix) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return std::string();
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path dir =
            base / (std::string(prefix) + "." + std::to_string(GetCurrentProcessId()) + "." +
                    std::to_string(GetTickCount64() % 100000 + attempt));
        if (std::filesystem::create_directory(dir, error)) {
            return dir.string();
        }
    }
    return std::string();
}

}  // namespace test_platform
