#include "system/file_system.h"

#include <cstdio>
#include <cstring>

#include "io/fits.h"
#include "system/os.h"

bool IsNoFileYet(const CStatus& status, CMissingFolder missingFolder) {
    return status.IsNoFolder() ? missingFolder == CMissingFolder::kMake : status.Is(os::kNoSuchFile);
}

/*** the read ***/

namespace {

// A file not found says nothing of its folder (POSIX gives ENOENT for both,
// and the calls on Windows too): the folder is looked at. One that cannot
// be found or is no folder means the path is wrong, not that the file is
// new.
bool FolderIsMissing(CFileCalls& calls, const char* path) {
    const size_t length = os::SplitPath(path).folderLength;
    char folder[CFileLock::kPathSize];
    if (length == 0 || length >= sizeof folder) {
        return false;  // the current folder, or a path the store never takes
    }
    memcpy(folder, path, length);
    folder[length] = '\0';
    CFileInfo info;
    return !calls.Stat(folder, &info).ok() || !info.IsFolder();
}

}  // namespace

CStatus CFileSystem::Open(const char* path, int* fd, CFileInfo* info) const {
    const CStatus opened = m_calls.OpenRead(path, fd);
    if (!opened.ok()) {
        *fd = -1;
        return opened.Is(os::kNoSuchFile) && FolderIsMissing(m_calls, path) ? CStatus::NoFolder() : opened;
    }
    CFileInfo looked;
    CStatus status = m_calls.Fstat(*fd, &looked);
    if (status.ok() && looked.IsFolder()) {
        status = CStatus::SystemError(os::kIsFolder);
    } else if (status.ok() && !looked.IsRegular()) {
        status = CStatus::NotRegular();
    }
    if (!status.ok()) {
        m_calls.CloseReadOnly(*fd);
        *fd = -1;
    } else if (info) {
        *info = looked;
    }
    return status;
}

CStatus CFileSystem::ReadAll(int fd, void* data, size_t size, size_t* got) const {
    auto* bytes = static_cast<char*>(data);
    *got = 0;
    while (*got < size) {
        size_t n = 0;
        const CStatus read = m_calls.Read(fd, bytes + *got, size - *got, &n);
        if (read.Is(os::kInterrupted)) {
            continue;
        }
        if (!read.ok()) {
            return read;
        }
        if (n == 0) {
            break;
        }
        *got += n;
    }
    return CStatus::Ok();
}

CStatus CFileSystem::ReadWhole(const char* path, void* data, size_t size, size_t* length,
                               CFileInfo* info) const {
    *length = 0;
    int fd = -1;
    CStatus status = Open(path, &fd, info);
    if (!status.ok()) {
        return status;
    }
    size_t got = 0;
    status = ReadAll(fd, data, size, &got);
    m_calls.CloseReadOnly(fd);
    if (status.ok()) {
        *length = got;
    }
    return status;
}

/*** the leftovers ***/

namespace {

constexpr char kTempSuffix[] = ".tmp-XXXXXX";
constexpr size_t kTempSuffixLen = sizeof kTempSuffix - 1;
constexpr size_t kTempNameSize = CFileLock::kPathSize + kTempSuffixLen + 2;

// The temporary file's name: ".NAME.tmp-XXXXXX" in the file's own folder,
// so the rename never crosses file systems and a later save can tell it by
// name.
bool MakeTempName(const CFileLock& file, char (&out)[kTempNameSize]) {
    char name[kTempNameSize];
    int n = snprintf(name, sizeof name, ".%s%s", file.name(), kTempSuffix);
    return io::Fits(n, sizeof name) && file.PathBeside(name, out, sizeof out);
}

bool IsTempName(const char* name, const char* base) {
    const size_t baseLen = strlen(base);
    const size_t stemLen = kTempSuffixLen - 6;  // ".tmp-"
    return name[0] == '.' && strncmp(name + 1, base, baseLen) == 0 &&
           strncmp(name + 1 + baseLen, kTempSuffix, stemLen) == 0 &&
           strlen(name) == 1 + baseLen + kTempSuffixLen;
}

}  // namespace

void CFileSystem::RemoveLeftovers(const CFileLock& file) const {
    auto sweep = [this, &file](const char* name) {
        char stale[kTempNameSize];
        if (IsTempName(name, file.name()) && file.PathBeside(name, stale, sizeof stale)) {
            (void)m_calls.Unlink(stale);
        }
    };
    const auto each = [](const char* name, void* context) {
        (*static_cast<decltype(sweep)*>(context))(name);
    };
    (void)m_calls.ListDir(file.dir(), each, &sweep);
}

/*** the safe replace ***/

// The steps of a save by a new temporary file over the file `old` (nullptr
// when there is none); `*replaced` says whether the rename was made.
CStatus CFileSystem::ReplaceThroughTemp(CFileLock& file, const CFileInfo* old, const void* data, size_t size,
                                        bool* replaced) const {
    RemoveLeftovers(file);

    if (old) {
        if (const CStatus writable = m_calls.MayWrite(file.path()); !writable.ok()) {
            return writable;
        }
    }
    const unsigned mode = old ? old->access : 0600;

    char temp[kTempNameSize];
    if (!MakeTempName(file, temp)) {
        return CStatus::SystemError(os::kNameTooLong);
    }
    int fd = -1;
    if (const CStatus created = m_calls.CreateTemp(temp, &fd); !created.ok()) {
        return created;
    }

    CStatus status = old ? KeepOwner(m_calls, fd, *old) : CStatus::Ok();
    if (status.ok()) {
        status = m_calls.Chmod(fd, mode);
    }
    if (status.ok()) {
        status = WriteAll(m_calls, fd, data, size);
    }
    if (status.ok()) {
        status = m_calls.Sync(fd);
    }
    if (!status.ok()) {
        (void)m_calls.Close(fd);
        (void)m_calls.Unlink(temp);
        return status;
    }
    if (const CStatus closed = m_calls.Close(fd); !closed.ok()) {
        (void)m_calls.Unlink(temp);
        return closed;
    }
    if (const CStatus locked = file.LockNewcomer(temp); !locked.ok()) {
        (void)m_calls.Unlink(temp);
        return locked;
    }
    if (const CStatus renamed = m_calls.Rename(temp, file.path()); !renamed.ok()) {
        (void)m_calls.Unlink(temp);
        return renamed;
    }
    *replaced = true;
    return m_calls.SyncDir(file.dirFd());
}

// One look at the file before the save serves both ways of saving, and one
// once it is saved serves both the spare's set-up and the caller.
CReplaced CFileSystem::Replace(CFileLock& file, const void* data, size_t size, const CFileInfo* now) {
    CReplaced result;
    CFileInfo looked;
    const CFileInfo* old = now;
    if (!old && file.Look(&looked).ok()) {
        old = &looked;
    }
    const bool throughSpare = m_spare.Save(file, old, data, size, &result.status, &result.replaced) !=
                              CSpareFile::Outcome::kUnusable;
    if (!throughSpare) {
        result.status = ReplaceThroughTemp(file, old, data, size, &result.replaced);
    }
    CFileInfo saved;
    if (!result.status.ok() || !file.Look(&saved).ok()) {
        return result;
    }
    if (!throughSpare) {
        m_spare.SetUp(file, saved);
    }
    result.savedAs = saved;
    return result;
}
