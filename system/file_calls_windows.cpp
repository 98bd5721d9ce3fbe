// The system calls on Windows. Each does what its POSIX namesake promises
// with the Windows calls, and a failure carries the system's own code
// (GetLastError), so that a failed change says why in the system's words;
// errno is never written here. Descriptors are C runtime descriptors over
// Windows handles. Paths are UTF-8 and go to the wide-character calls.
// Files are opened for reading with every kind of sharing, so another copy
// can replace the file while this one reads it. Only a look at an open file
// (Fstat) tells which file it is; a look by name gives no identity
// (CFileInfo::identified stays false), so no file is ever taken for the one
// last read by its name alone.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "io/fits.h"
#include "io/windows_handle.h"
#include "system/file_calls.h"
#include "system/wide_path_windows.h"

namespace {

CStatus Failure(DWORD code) {
    return CStatus::SystemError(static_cast<int>(code));
}

CStatus LastError() {
    const DWORD code = GetLastError();
    return Failure(code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE);
}

CStatus Checked(BOOL done) {
    return done ? CStatus::Ok() : LastError();
}

// Nothing there: Windows tells a missing file from a missing folder on its
// path; the store asks only whether something is there.
CStatus NotFound() {
    const DWORD code = GetLastError();
    return Failure(code == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND
                   : code != ERROR_SUCCESS      ? code
                                                : ERROR_GEN_FAILURE);
}

// The descriptor for `h`, which it then owns; the handle is closed when
// no descriptor can be had.
CStatus DescriptorFor(HANDLE h, int flags, int* fd) {
    *fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (*fd < 0) {
        CloseHandle(h);
        return Failure(ERROR_TOO_MANY_OPEN_FILES);
    }
    return CStatus::Ok();
}

// Opens an existing file or folder with every kind of sharing.
CStatus OpenExisting(const char* path, DWORD access, int flags, int* fd) {
    *fd = -1;
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return LastError();
    }
    HANDLE h = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return NotFound();
    }
    return DescriptorFor(h, flags, fd);
}

uint64_t SizeOf(DWORD high, DWORD low) {
    return (static_cast<uint64_t>(high) << 32) | low;
}

// What the attributes and the handle's type show; the permission bits say
// only whether the file is marked read-only.
CFileInfo InfoOf(DWORD attributes, DWORD type, uint64_t size, uint64_t links) {
    CFileInfo info;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.kind = folder                   ? CFileInfo::CKind::kFolder
                : type == FILE_TYPE_DISK ? CFileInfo::CKind::kRegular
                                         : CFileInfo::CKind::kOther;
    info.size = size;
    info.links = links;
    info.access = readOnly ? 0400 : 0600;
    return info;
}

// Creates a new file for writing, failing when one is there. No sharing:
// nobody else opens the file while it is written. The handle is not
// inherited by child processes.
CStatus CreateNewFile(const char* path, int* fd) {
    *fd = -1;
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return LastError();
    }
    HANDLE h = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const CStatus opened = DescriptorFor(h, _O_WRONLY, fd);
    if (!opened.ok()) {
        DeleteFileW(wide);  // of no use without a descriptor, and nobody else knows it
    }
    return opened;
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

// The path of `name` in `in`: Windows names a file by its whole path.
class CPathIn {
public:
    CPathIn(const CFolder& in, const char* name) {
        const int n = snprintf(m_path, sizeof m_path, "%s%s", in.prefix, name);
        m_fits = io::Fits(n, sizeof m_path);
    }
    // Null when the path does not fit; every call then fails with the
    // system's own code for a name too long.
    const char* get() const {
        if (!m_fits) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
        }
        return m_fits ? m_path : nullptr;
    }

private:
    char m_path[os::kMaxPath];
    bool m_fits;
};

// Moves the file pointer of `fd` to `offset` bytes from the start.
CStatus MoveTo(int fd, uint64_t offset) {
    HANDLE h = io::HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        return Failure(ERROR_INVALID_HANDLE);
    }
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);  // past 2^63 turns negative, which the call refuses
    return Checked(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
}

}  // namespace

/*** reading ***/

CStatus CFileCalls::OpenRead(const char* path, int* fd) {
    return OpenExisting(path, GENERIC_READ, _O_RDONLY, fd);
}

CStatus CFileCalls::Fstat(int fd, CFileInfo* info) {
    HANDLE h = io::HandleOf(fd);
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        *info = InfoOf(0, type, 0, 1);
        return CStatus::Ok();
    }
    BY_HANDLE_FILE_INFORMATION found;
    if (!GetFileInformationByHandle(h, &found)) {
        return LastError();
    }
    *info = InfoOf(found.dwFileAttributes, type, SizeOf(found.nFileSizeHigh, found.nFileSizeLow),
                   found.nNumberOfLinks);
    // A file is told by its volume and its index on it; its last write
    // stands for the change time, in units of 100 ns.
    info->identified = true;
    info->device = found.dwVolumeSerialNumber;
    info->inode = SizeOf(found.nFileIndexHigh, found.nFileIndexLow);
    const uint64_t written =
        SizeOf(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime);
    info->changedSeconds = static_cast<int64_t>(written / 10000000);
    info->changedNanoseconds = static_cast<int64_t>(written % 10000000 * 100);
    return CStatus::Ok();
}

// A pipe whose writer has gone is at its end, as a POSIX read of one says.
CStatus CFileCalls::Read(int fd, void* data, size_t size, size_t* got) {
    *got = 0;
    DWORD n = 0;
    if (!ReadFile(io::HandleOf(fd), data, io::ChunkOf(size), &n, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? CStatus::Ok() : LastError();
    }
    *got = n;
    return CStatus::Ok();
}

void CFileCalls::CloseReadOnly(int fd) {
    (void)_close(fd);  // only read from: nothing can be lost
}

// The student file is taken as it is named: Windows follows its own links
// when the file is opened and replaced.
CStatus CFileCalls::ReadLink(const char*, char*, size_t, size_t* length) {
    *length = 0;
    return Failure(ERROR_NOT_A_REPARSE_POINT);
}

CStatus CFileCalls::Seek(int fd, uint64_t offset) {
    return MoveTo(fd, offset);
}

CStatus CFileCalls::Duplicate(int fd, int* copy) {
    *copy = _dup(fd);
    return *copy >= 0 ? CStatus::Ok() : Failure(ERROR_TOO_MANY_OPEN_FILES);
}

// Only the read-only mark keeps a user from writing a file here; a folder
// marked so is still written to.
CStatus CFileCalls::MayWrite(const CFolder& in, const char* name) {
    const CPathIn path(in, name);
    wchar_t wide[os::kWidePathSize];
    if (path.get() == nullptr || !os::WidePath(path.get(), wide, os::kWidePathSize)) {
        return LastError();
    }
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return NotFound();
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!folder && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Failure(ERROR_ACCESS_DENIED);
    }
    return CStatus::Ok();
}

/*** the folder and its lock ***/

CStatus CFileCalls::OpenDir(const char* path, int* fd) {
    if (const CStatus opened = OpenExisting(path, GENERIC_READ, _O_RDONLY, fd); !opened.ok()) {
        return opened;
    }
    BY_HANDLE_FILE_INFORMATION found;
    if (!GetFileInformationByHandle(io::HandleOf(*fd), &found) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        (void)_close(*fd);
        *fd = -1;
        return Failure(ERROR_DIRECTORY);
    }
    return CStatus::Ok();
}

// The lock is on one byte far past any data a student file holds, so that
// it keeps other lockers out and never a read or a write. The system lets
// go of it when the handle is closed or the program ends in any way.
CStatus CFileCalls::TryLock(int fd, bool shared) {
    OVERLAPPED pastData{};
    pastData.OffsetHigh = 0x7fffffff;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
    return Checked(LockFileEx(io::HandleOf(fd), flags, 0, 1, 0, &pastData));
}

CStatus CFileCalls::OpenToLock(const CFolder& in, const char* name, int* fd) {
    const CPathIn path(in, name);
    return path.get() ? OpenExisting(path.get(), GENERIC_READ, _O_RDONLY, fd) : LastError();
}

// Hidden, as the store's other files beside the student file are by their
// leading dot elsewhere.
CStatus CFileCalls::OpenLockFile(const char* path, int* fd) {
    *fd = -1;
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return LastError();
    }
    HANDLE h = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return NotFound();
    }
    return DescriptorFor(h, _O_RDONLY, fd);
}

// A file is told by its volume and its index on it.
CStatus CFileCalls::IsSameFile(int fd, const CFolder& in, const char* name, bool* same) {
    *same = false;
    const CPathIn path(in, name);
    if (path.get() == nullptr) {
        return LastError();
    }
    int named = -1;
    if (const CStatus opened = OpenExisting(path.get(), 0, _O_RDONLY, &named); !opened.ok()) {
        return opened;
    }
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    const bool known = GetFileInformationByHandle(io::HandleOf(fd), &a) &&
                       GetFileInformationByHandle(io::HandleOf(named), &b);
    const CStatus status = known ? CStatus::Ok() : LastError();
    if (known) {
        *same = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                a.nFileIndexLow == b.nFileIndexLow;
    }
    (void)_close(named);
    return status;
}

// No link is followed by the program here (see ReadLink).
CStatus CFileCalls::LinkStat(const CFolder& in, const char* name, CFileInfo* info) {
    const CPathIn path(in, name);
    return path.get() ? Stat(path.get(), info) : LastError();
}

// The replace is written through (MOVEFILE_WRITE_THROUGH): it has reached
// the disk when the move returns, so there is no folder to sync afterwards.
CStatus CFileCalls::SyncDir(int) {
    return CStatus::Ok();
}

// A folder that is there already says so, whatever else Windows answers for
// it (a drive's root answers "access denied"). Its access rules come from
// the folder above, as every file's do here.
CStatus CFileCalls::MakeDir(const char* path, unsigned) {
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return LastError();
    }
    if (CreateDirectoryW(wide, nullptr)) {
        return CStatus::Ok();
    }
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Failure(ERROR_ALREADY_EXISTS);
    }
    return Failure(code);
}

// The names come as UTF-8, as every path in the program does. A drive's
// empty root has not even "." to list.
CStatus CFileCalls::ListDir(const CFolder& in, void (*each)(const char* name, void* context), void* context) {
    const char* path = in.prefix[0] != '\0' ? in.prefix : ".";
    wchar_t pattern[os::kWidePathSize];
    if (!os::WidePath(path, pattern, os::kWidePathSize - 2)) {  // room for "\\*"
        return LastError();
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
        return GetLastError() == ERROR_FILE_NOT_FOUND ? CStatus::Ok() : NotFound();
    }
    do {
        char name[MAX_PATH * 3];  // at most three bytes of UTF-8 for each UTF-16 unit
        if (os::NarrowText(found.cFileName, name, sizeof name)) {
            each(name, context);
        }
    } while (FindNextFileW(h, &found));
    const DWORD code = GetLastError();
    FindClose(h);
    return code == ERROR_NO_MORE_FILES ? CStatus::Ok() : Failure(code);
}

/*** writing ***/

CStatus CFileCalls::CreateTemp(const CFolder& in, char* templ, int* fd) {
    *fd = -1;
    const size_t len = strlen(templ);
    if (len < 6 || strcmp(templ + len - 6, "XXXXXX") != 0) {
        return Failure(ERROR_INVALID_PARAMETER);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        FillTempChars(templ + len - 6);
        const CPathIn path(in, templ);
        if (path.get() == nullptr) {
            return LastError();
        }
        const CStatus created = CreateNewFile(path.get(), fd);
        if (!created.Is(ERROR_FILE_EXISTS) && !created.Is(ERROR_ALREADY_EXISTS)) {
            return created;
        }
    }
    return Failure(ERROR_FILE_EXISTS);
}

// Windows files have no mode bits or owners to carry over: a file made in
// the user's own folder takes that folder's access rules.
CStatus CFileCalls::Chmod(int, unsigned) {
    return CStatus::Ok();
}

CStatus CFileCalls::Chown(int, os::CUserId, os::CGroupId) {
    return CStatus::Ok();
}

CStatus CFileCalls::Write(int fd, const void* data, size_t size, size_t* written) {
    *written = 0;
    HANDLE h = io::HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        return Failure(ERROR_INVALID_HANDLE);
    }
    DWORD n = 0;
    if (!WriteFile(h, data, io::ChunkOf(size), &n, nullptr)) {
        return LastError();
    }
    *written = n;
    return CStatus::Ok();
}

CStatus CFileCalls::Sync(int fd) {
    HANDLE h = io::HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        return Failure(ERROR_INVALID_HANDLE);
    }
    return Checked(FlushFileBuffers(h));
}

CStatus CFileCalls::Close(int fd) {
    SetLastError(ERROR_SUCCESS);
    return _close(fd) == 0 ? CStatus::Ok() : LastError();
}

CStatus CFileCalls::Rename(const CFolder& in, const char* from, const char* to) {
    const CPathIn pathFrom(in, from);
    const CPathIn pathTo(in, to);
    wchar_t wideFrom[os::kWidePathSize];
    wchar_t wideTo[os::kWidePathSize];
    if (pathFrom.get() == nullptr || pathTo.get() == nullptr ||
        !os::WidePath(pathFrom.get(), wideFrom, os::kWidePathSize) ||
        !os::WidePath(pathTo.get(), wideTo, os::kWidePathSize)) {
        return LastError();
    }
    return Checked(MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

CStatus CFileCalls::Unlink(const CFolder& in, const char* name) {
    const CPathIn path(in, name);
    wchar_t wide[os::kWidePathSize];
    if (path.get() == nullptr || !os::WidePath(path.get(), wide, os::kWidePathSize)) {
        return LastError();
    }
    return Checked(DeleteFileW(wide));
}

CStatus CFileCalls::Stat(const char* path, CFileInfo* info) {
    wchar_t wide[os::kWidePathSize];
    if (!os::WidePath(path, wide, os::kWidePathSize)) {
        return LastError();
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) {
        return NotFound();
    }
    *info = InfoOf(data.dwFileAttributes, FILE_TYPE_DISK, SizeOf(data.nFileSizeHigh, data.nFileSizeLow), 1);
    return CStatus::Ok();
}

/*** the spare file ***/

// A save never sets up a spare here (os::kCanExchangeNames): these calls
// keep the seam whole, doing what their POSIX namesakes do.

CStatus CFileCalls::OpenWrite(const CFolder& in, const char* name, int* fd) {
    const CPathIn path(in, name);
    return path.get() ? OpenExisting(path.get(), GENERIC_WRITE, _O_WRONLY, fd) : LastError();
}

CStatus CFileCalls::CreateNew(const CFolder& in, const char* name, int* fd) {
    const CPathIn path(in, name);
    return path.get() ? CreateNewFile(path.get(), fd) : LastError();
}

// Cuts the file, and writes go on from its start again.
CStatus CFileCalls::Truncate(int fd, uint64_t size) {
    if (const CStatus moved = MoveTo(fd, size); !moved.ok()) {
        return moved;
    }
    if (!SetEndOfFile(io::HandleOf(fd))) {
        return LastError();
    }
    return MoveTo(fd, 0);
}

CStatus CFileCalls::DataSync(int fd) {
    return Sync(fd);
}

CStatus CFileCalls::Exchange(const CFolder&, const char*, const char*) {
    return Failure(ERROR_NOT_SUPPORTED);
}
