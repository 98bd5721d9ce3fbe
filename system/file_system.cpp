#include "system/file_system.h"

#include <cstdio>
#include <cstring>

#include "io/fits.h"
#include "system/os.h"

bool IsNoFileYet(const CStatus& status, CMissingFolder missingFolder) {
    return status.Is(CStatus::CKind::kNoFolder) ? MakesFolder(missingFolder) : status.Is(os::kNoSuchFile);
}

/*** the read ***/

CStatus CFileSystem::Open(const CFileLock& file, int* fd, CFileInfo* info) const {
    if (const CStatus opened = file.OpenFile(fd); !opened.ok()) {
        return opened;
    }
    CFileInfo looked;
    CStatus status = m_calls.Fstat(*fd, &looked);
    if (status.ok() && looked.IsFolder()) {
        status = CStatus::SystemError(os::kIsFolder);
    } else if (status.ok() && !looked.IsRegular()) {
        status = CStatus::NotRegular();
    }
    if (status.ok()) {  // the lock's descriptor, which an earlier read may have moved on
        status = m_calls.Seek(*fd, 0);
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

CStatus CFileSystem::ReadWhole(const CFileLock& file, void* data, size_t size, size_t* length,
                               CFileInfo* info) const {
    *length = 0;
    int fd = -1;
    CStatus status = Open(file, &fd, info);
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
constexpr size_t kRandom = 6;  // the X's
constexpr size_t kTempNameSize = CFileLock::kPathSize + sizeof kTempSuffix + 16;

// The temporary file's name: ".NAME.tmp-XXXXXX" in the file's own folder
// (cut to fit, see CFileLock::NameBeside), so the rename never crosses file
// systems and a later save can tell it by name.
bool MakeTempName(const CFileLock& file, char (&out)[kTempNameSize]) {
    return file.NameBeside(kTempSuffix, out, sizeof out);
}

// A temporary file of the student file's: the name `pattern` (MakeTempName's)
// with any six characters in the place of the X's.
bool IsTempName(const char* pattern, size_t length, const char* name) {
    return strlen(name) == length && strncmp(name, pattern, length - kRandom) == 0;
}

}  // namespace

// The pattern is made once for the whole listing: making it asks the file
// system for its longest name.
void CFileSystem::RemoveLeftovers(const CFileLock& file) const {
    char pattern[kTempNameSize];
    if (!MakeTempName(file, pattern)) {
        return;  // no save could have made a temporary file of this name
    }
    const size_t length = strlen(pattern);
    auto sweep = [this, &file, &pattern, length](const char* name) {
        if (IsTempName(pattern, length, name)) {
            (void)m_calls.Unlink(file.folder(), name);
        }
    };
    const auto each = [](const char* name, void* context) {
        (*static_cast<decltype(sweep)*>(context))(name);
    };
    (void)m_calls.ListDir(file.folder(), each, &sweep);
}

/*** the safe replace ***/

// The save by a new temporary file over the file `old` (nullptr when there
// is none); `*replaced` says whether the rename was made. Each step has its
// reason:
//   - a file whose permissions forbid this user to write it is not
//     replaced, though its folder would allow it;
//   - the bytes go to a new file ".NAME.tmp-XXXXXX" beside the old one,
//     created exclusively, so the old file is never opened for writing and
//     a rename in the same file system can swap the two; it is made,
//     renamed and removed in the folder the lock opened, so no folder
//     swapped in since is written to;
//   - it gets the old file's owner and group where this process may give
//     them (as root), and the old file's mode, or 0600 for a new file,
//     since it holds personal data;
//   - every write and the close are checked: a full disk often shows only
//     there;
//   - fsync before the rename, or a crash could leave the new name on a
//     file whose data never reached the disk;
//   - it is locked before the rename, and stays locked with the old file
//     until the lock goes, so that a copy that opens the name just after
//     the rename waits for this save to be done with the names;
//   - the rename is the single step that swaps old for new, and the folder
//     is synced after it, or the rename itself could be lost.
// On POSIX this is the first save's way, and the fallback of the spare's.
CStatus CFileSystem::ReplaceThroughTemp(CFileLock& file, const CFileInfo* old, const void* data, size_t size,
                                        bool* replaced) const {
    RemoveLeftovers(file);

    if (old) {
        if (const CStatus writable = m_calls.MayWrite(file.folder(), file.name()); !writable.ok()) {
            return writable;
        }
    }
    const unsigned mode = old ? old->access : 0600;

    char temp[kTempNameSize];
    if (!MakeTempName(file, temp)) {
        return CStatus::SystemError(os::kNameTooLong);
    }
    int fd = -1;
    const CFolder in = file.folder();
    if (const CStatus created = m_calls.CreateTemp(in, temp, &fd); !created.ok()) {
        return created;
    }

    CStatus status = old ? KeepOwner(m_calls, fd, *old) : CStatus::Ok();
    if (status.ok()) {
        status = m_calls.Chmod(fd, mode);
    }
    if (status.ok()) {
        status = WriteAllToFile(m_calls, fd, data, size);
    }
    if (status.ok()) {
        status = m_calls.Sync(fd);
    }
    if (!status.ok()) {
        (void)m_calls.Close(fd);
        (void)m_calls.Unlink(in, temp);
        return status;
    }
    if (const CStatus closed = m_calls.Close(fd); !closed.ok()) {
        (void)m_calls.Unlink(in, temp);
        return closed;
    }
    if (const CStatus locked = file.LockNewcomer(temp); !locked.ok()) {
        (void)m_calls.Unlink(in, temp);
        return locked;
    }
    if (const CStatus renamed = m_calls.Rename(in, temp, file.name()); !renamed.ok()) {
        (void)m_calls.Unlink(in, temp);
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
