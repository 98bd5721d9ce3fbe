// The seam on Windows. Each call does what its POSIX namesake promises with
// the Windows calls, and leaves the system's error code (GetLastError) in
// errno when it fails, so that a failed change says why in the system's
// words. Descriptors are C runtime descriptors over Windows handles. Paths
// are UTF-8 and go to the wide-character calls. Files are opened for
// reading with every kind of sharing, so another copy can replace the file
// while this one reads it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "io/windows_handle.h"
#include "system/file_system.h"
#include "system/wide_path_windows.h"

namespace {

int Fail(DWORD code) {
    errno = static_cast<int>(code);
    return -1;
}

int FailWithLastError() {
    DWORD code = GetLastError();
    return Fail(code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE);
}

// Nothing there: Windows tells a missing file from a missing folder on its
// path; the store asks only whether something is there.
int FailToFind() {
    DWORD code = GetLastError();
    return Fail(code == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND
                : code != ERROR_SUCCESS      ? code
                                             : ERROR_GEN_FAILURE);
}

int DescriptorFor(HANDLE h, int flags) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return Fail(ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
}

// Opens an existing file or folder with every kind of sharing.
int OpenExisting(const char* path, DWORD access, int flags) {
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return FailWithLastError();
    }
    HANDLE h = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return FailToFind();
    }
    return DescriptorFor(h, flags);
}

void FillStat(DWORD attributes, DWORD type, uint64_t size, struct stat* st) {
    memset(st, 0, sizeof *st);
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    mode_t kind = folder                   ? _S_IFDIR
                  : type == FILE_TYPE_DISK ? _S_IFREG
                  : type == FILE_TYPE_PIPE ? _S_IFIFO
                                           : _S_IFCHR;
    st->st_mode = static_cast<mode_t>(kind | (readOnly ? 0400 : 0600));
    st->st_size = static_cast<decltype(st->st_size)>(size);
}

// Creates a new file for writing, failing when one is there. No sharing:
// nobody else opens the file while it is written. The handle is not
// inherited by child processes.
int CreateNewFile(const char* path) {
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return FailWithLastError();
    }
    HANDLE h = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return FailWithLastError();
    }
    int fd = DescriptorFor(h, _O_WRONLY);
    if (fd < 0) {
        DeleteFileW(wide);  // of no use without a descriptor, and nobody else knows it
    }
    return fd;
}

// Six characters for a temporary name, different for every call in this
// process and, through the process id and the clock, from other processes.
void FillTempChars(char* x) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static uint64_t s_counter = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t v = static_cast<uint64_t>(now.QuadPart) * 6364136223846793005ull +
                 (static_cast<uint64_t>(GetCurrentProcessId()) << 20) + ++s_counter * 1442695040888963407ull;
    for (int i = 0; i < 6; ++i) {
        x[i] = kChars[v % (sizeof kChars - 1)];
        v /= sizeof kChars - 1;
    }
}

}  // namespace

/*** reading ***/

int CFileSystem::OpenRead(const char* path) {
    return OpenExisting(path, GENERIC_READ, _O_RDONLY);
}

int CFileSystem::Fstat(int fd, struct stat* st) {
    HANDLE h = io::HandleOf(fd);
    BY_HANDLE_FILE_INFORMATION info;
    DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        FillStat(0, type, 0, st);
        return 0;
    }
    if (!GetFileInformationByHandle(h, &info)) {
        return FailWithLastError();
    }
    FillStat(info.dwFileAttributes, type,
             (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, st);
    return 0;
}

ssize_t CFileSystem::Read(int fd, void* data, size_t size) {
    DWORD chunk = io::ChunkOf(size);
    DWORD got = 0;
    if (!ReadFile(io::HandleOf(fd), data, chunk, &got, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : FailWithLastError();
    }
    return static_cast<ssize_t>(got);
}

int CFileSystem::CloseReadOnly(int fd) {
    return _close(fd) == 0 ? 0 : Fail(ERROR_INVALID_HANDLE);
}

// The student file is taken as it is named: Windows follows its own links
// when the file is opened and replaced.
ssize_t CFileSystem::ReadLink(const char*, char*, size_t) {
    return Fail(ERROR_NOT_A_REPARSE_POINT);
}

int CFileSystem::Access(const char* path, int mode) {
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return FailWithLastError();
    }
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return FailToFind();
    }
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((mode & W_OK) != 0 && !folder && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    return 0;
}

/*** the folder and its lock ***/

int CFileSystem::OpenDir(const char* path) {
    int fd = OpenExisting(path, GENERIC_READ, _O_RDONLY);
    if (fd < 0) {
        return fd;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(io::HandleOf(fd), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        _close(fd);
        return Fail(ERROR_DIRECTORY);
    }
    return fd;
}

// The lock is on one byte far past any data a student file holds, so that
// it keeps other lockers out and never a read or a write. The system lets
// go of it when the handle is closed or the program ends in any way.
int CFileSystem::TryLock(int fd, bool shared) {
    OVERLAPPED pastData{};
    pastData.OffsetHigh = 0x7fffffff;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
    return LockFileEx(io::HandleOf(fd), flags, 0, 1, 0, &pastData) ? 0 : FailWithLastError();
}

int CFileSystem::OpenToLock(const char* path) {
    return OpenExisting(path, GENERIC_READ, _O_RDONLY);
}

// Hidden, as the store's other files beside the student file are by their
// leading dot elsewhere.
int CFileSystem::OpenLockFile(const char* path) {
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return FailWithLastError();
    }
    HANDLE h = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return FailToFind();
    }
    return DescriptorFor(h, _O_RDONLY);
}

// A file is told by its volume and its index on it.
int CFileSystem::IsSameFile(int fd, const char* path) {
    const int named = OpenExisting(path, 0, _O_RDONLY);
    if (named < 0) {
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    const bool known = GetFileInformationByHandle(io::HandleOf(fd), &a) &&
                       GetFileInformationByHandle(io::HandleOf(named), &b);
    const int rc = !known ? FailWithLastError()
                   : a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow
                       ? 1
                       : 0;
    _close(named);
    return rc;
}

// No link is followed by the program here (see ReadLink).
int CFileSystem::LinkStat(const char* path, struct stat* st) {
    return Stat(path, st);
}

// The replace is written through (MOVEFILE_WRITE_THROUGH): it has reached
// the disk when the move returns, so there is no folder to sync afterwards.
int CFileSystem::SyncDir(int) {
    return 0;
}

// A folder that is there already says so, whatever else Windows answers for
// it (a drive's root answers "access denied").
int CFileSystem::MakeDir(const char* path, mode_t) {
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return FailWithLastError();
    }
    if (CreateDirectoryW(wide, nullptr)) {
        return 0;
    }
    DWORD code = GetLastError();
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Fail(ERROR_ALREADY_EXISTS);
    }
    return Fail(code);
}

// The names come as UTF-8, as every path in the program does. A drive's
// empty root has not even "." to list.
int CFileSystem::ListDir(const char* path, void (*each)(const char* name, void* context), void* context) {
    wchar_t pattern[os::kWidePathSize];
    if (!os::WidePath(path, pattern, os::kWidePathSize - 2)) {  // room for "\\*"
        return FailWithLastError();
    }
    size_t len = wcslen(pattern);
    if (len > 0 && pattern[len - 1] != L'\\' && pattern[len - 1] != L'/' && pattern[len - 1] != L':') {
        pattern[len++] = L'\\';
    }
    pattern[len++] = L'*';
    pattern[len] = L'\0';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : FailToFind();
    }
    do {
        char name[MAX_PATH * 3];  // at most three bytes of UTF-8 for each UTF-16 unit
        if (os::NarrowText(found.cFileName, name, sizeof name)) {
            each(name, context);
        }
    } while (FindNextFileW(h, &found));
    const DWORD code = GetLastError();
    FindClose(h);
    return code == ERROR_NO_MORE_FILES ? 0 : Fail(code);
}

/*** writing ***/

int CFileSystem::CreateTemp(char* templ) {
    size_t len = strlen(templ);
    if (len < 6 || strcmp(templ + len - 6, "XXXXXX") != 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        FillTempChars(templ + len - 6);
        int fd = CreateNewFile(templ);
        if (fd >= 0 || (errno != ERROR_FILE_EXISTS && errno != ERROR_ALREADY_EXISTS)) {
            return fd;
        }
    }
    return Fail(ERROR_FILE_EXISTS);
}

// Windows files have no mode bits or owners to carry over: a file made in
// the user's own folder takes that folder's access rules.
int CFileSystem::Chmod(int, mode_t) {
    return 0;
}

int CFileSystem::Chown(int, CFileOwner, CFileGroup) {
    return 0;
}

ssize_t CFileSystem::Write(int fd, const void* data, size_t size) {
    HANDLE h = io::HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    DWORD chunk = io::ChunkOf(size);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) {
        return FailWithLastError();
    }
    return static_cast<ssize_t>(written);
}

int CFileSystem::Sync(int fd) {
    HANDLE h = io::HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    return FlushFileBuffers(h) ? 0 : FailWithLastError();
}

int CFileSystem::Close(int fd) {
    SetLastError(ERROR_SUCCESS);
    return _close(fd) == 0 ? 0 : FailWithLastError();
}

int CFileSystem::Rename(const char* from, const char* to) {
    wchar_t wideFrom[os::kWidePathSize];
    wchar_t wideTo[os::kWidePathSize];
    if (!os::WidePath(from, wideFrom, os::kWidePathSize) || !os::WidePath(to, wideTo, os::kWidePathSize)) {
        return FailWithLastError();
    }
    return MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : FailWithLastError();
}

int CFileSystem::Unlink(const char* path) {
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return FailWithLastError();
    }
    return DeleteFileW(wide) ? 0 : FailWithLastError();
}

int CFileSystem::Stat(const char* path, struct stat* st) {
    wchar_t wide[os::kWidePathSize];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return FailWithLastError();
    }
    if (!GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) {
        return FailToFind();
    }
    FillStat(data.dwFileAttributes, FILE_TYPE_DISK,
             (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, st);
    return 0;
}

/*** the spare file ***/

// A save never sets up a spare here (os::kCanExchangeNames): these calls
// keep the seam whole, doing what their POSIX namesakes do.

int CFileSystem::OpenWrite(const char* path) {
    return OpenExisting(path, GENERIC_WRITE, _O_WRONLY);
}

int CFileSystem::CreateNew(const char* path) {
    return CreateNewFile(path);
}

// Cuts the file, and writes go on from its start again.
int CFileSystem::Truncate(int fd, off_t size) {
    HANDLE h = io::HandleOf(fd);
    LARGE_INTEGER at;
    at.QuadPart = size;
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (h == INVALID_HANDLE_VALUE || !SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h) ||
        !SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) {
        return FailWithLastError();
    }
    return 0;
}

int CFileSystem::DataSync(int fd) {
    return Sync(fd);
}

int CFileSystem::Exchange(const char*, const char*) {
    return Fail(ERROR_NOT_SUPPORTED);
}
