#include <fcntl.h>
#include <io.h>
#include <windows.h>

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
