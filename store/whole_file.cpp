#include "store/whole_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/fits.h"
#include "io/write_all.h"
#include "system/system.h"

/*** the read ***/

ssize_t ReadAll(CFileSystem& fs, int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    size_t got = 0;
    while (got < size) {
        ssize_t n = fs.Read(fd, bytes + got, size - got);
        if (n < 0 && errno == os::kInterrupted) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool IsNoFileYet(const CStatus& status, CMissingFolder missingFolder) {
    return status.IsNoFolder() ? missingFolder == CMissingFolder::kMake : status.errnum() == os::kNoSuchFile;
}

namespace {

// A file not found says nothing of its folder (POSIX gives ENOENT for both,
// and the seam on Windows too): the folder is looked at. One that cannot be
// found or is no folder means the path is wrong, not that the file is new.
bool FolderIsMissing(CFileSystem& fs, const char* path) {
    const size_t length = os::SplitPath(path).folderLength;
    char folder[CFileLock::kPathSize];
    if (length == 0 || length >= sizeof folder) {
        return false;  // the current folder, or a path the store never takes
    }
    memcpy(folder, path, length);
    folder[length] = '\0';
    struct stat st;
    return fs.Stat(folder, &st) != 0 || !S_ISDIR(st.st_mode);
}

}  // namespace

CStatus OpenRegularFile(CFileSystem& fs, const char* path, int* fd, struct stat* opened) {
    *fd = fs.OpenRead(path);
    if (*fd < 0) {
        const int err = errno;
        return err == os::kNoSuchFile && FolderIsMissing(fs, path) ? CStatus::NoFolder()
                                                                   : CStatus::SystemError(err);
    }
    struct stat st;
    CStatus status = CStatus::Ok();
    if (fs.Fstat(*fd, &st) != 0) {
        status = CStatus::SystemError(errno);
    } else if (S_ISDIR(st.st_mode)) {
        status = CStatus::SystemError(os::kIsFolder);
    } else if (!S_ISREG(st.st_mode)) {
        status = CStatus::NotRegular();
    }
    if (!status.ok()) {
        fs.CloseReadOnly(*fd);
        *fd = -1;
    } else if (opened) {
        *opened = st;
    }
    return status;
}

CStatus ReadWholeFile(CFileSystem& fs, const char* path, void* data, size_t size, size_t* length,
                      struct stat* read) {
    *length = 0;
    int fd = -1;
    CStatus status = OpenRegularFile(fs, path, &fd, read);
    if (!status.ok()) {
        return status;
    }
    ssize_t got = ReadAll(fs, fd, data, size);
    if (got < 0) {
        status = CStatus::SystemError(errno);
    }
    fs.CloseReadOnly(fd);
    if (status.ok()) {
        *length = static_cast<size_t>(got);
    }
    return status;
}

/*** writing ***/

int WriteAll(CFileSystem& fs, int fd, const void* data, size_t size) {
    const auto write = [&fs, fd](const char* bytes, size_t count) {
        return fs.Write(fd, bytes, count);
    };
    return io::WriteAll(write, static_cast<const char*>(data), size, os::kInterrupted, os::kIoError) ? 0 : -1;
}

int KeepOwner(CFileSystem& fs, int fd, const struct stat& old) {
    if (fs.Chown(fd, old.st_uid, old.st_gid) != 0 && errno != os::kNotPermitted) {
        return -1;
    }
    return 0;
}

/*** the safe replace ***/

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

// A temporary file still there when a save starts, under the lock, was left
// by a save that died on the way; it can never become the student file, so
// it goes. Best effort: a leftover that cannot be removed harms nothing.
void RemoveStaleTemps(CFileSystem& fs, const CFileLock& file) {
    auto sweep = [&fs, &file](const char* name) {
        char stale[kTempNameSize];
        if (IsTempName(name, file.name()) && file.PathBeside(name, stale, sizeof stale)) {
            fs.Unlink(stale);
        }
    };
    const auto each = [](const char* name, void* context) {
        (*static_cast<decltype(sweep)*>(context))(name);
    };
    fs.ListDir(file.dir(), each, &sweep);
}

// The steps of a save by a new temporary file over the file whose stat is
// `old` (nullptr when there is none); `*replaced` says whether the rename
// was made.
CStatus ReplaceThroughTemp(CFileSystem& fs, CFileLock& file, const struct stat* old, const void* data,
                           size_t size, bool* replaced) {
    RemoveStaleTemps(fs, file);

    if (old && fs.Access(file.path(), W_OK) != 0) {
        return CStatus::SystemError(errno);
    }
    const mode_t mode = old ? (old->st_mode & 07777) : 0600;

    char temp[kTempNameSize];
    if (!MakeTempName(file, temp)) {
        return CStatus::SystemError(os::kNameTooLong);
    }
    int fd = fs.CreateTemp(temp);
    if (fd < 0) {
        return CStatus::SystemError(errno);
    }

    if ((old && KeepOwner(fs, fd, *old) != 0) || fs.Chmod(fd, mode) != 0 ||
        WriteAll(fs, fd, static_cast<const char*>(data), size) != 0 || fs.Sync(fd) != 0) {
        int err = errno;
        fs.Close(fd);
        fs.Unlink(temp);
        return CStatus::SystemError(err);
    }
    if (fs.Close(fd) != 0) {
        int err = errno;
        fs.Unlink(temp);
        return CStatus::SystemError(err);
    }
    if (const CStatus locked = file.LockNewcomer(temp); !locked.ok()) {
        fs.Unlink(temp);
        return locked;
    }
    if (fs.Rename(temp, file.path()) != 0) {
        int err = errno;
        fs.Unlink(temp);
        return CStatus::SystemError(err);
    }
    *replaced = true;
    if (fs.SyncDir(file.dirFd()) != 0) {
        return CStatus::SystemError(errno);
    }
    return CStatus::Ok();
}

}  // namespace

// One look at the file before the save serves both ways of saving, and one
// once it is saved serves both the spare's set-up and the caller.
CReplaced CFileReplacer::Replace(CFileSystem& fs, CFileLock& file, const void* data, size_t size,
                                 const struct stat* now) {
    CReplaced result;
    struct stat looked;
    const struct stat* old = now;
    if (!old && file.Look(&looked) == 0) {
        old = &looked;
    }
    const bool throughSpare = m_spare.Save(fs, file, old, data, size, &result.status, &result.replaced) !=
                              CSpareFile::Outcome::kUnusable;
    if (!throughSpare) {
        result.status = ReplaceThroughTemp(fs, file, old, data, size, &result.replaced);
    }
    struct stat saved;
    if (!result.status.ok() || file.Look(&saved) != 0) {
        return result;
    }
    if (!throughSpare) {
        m_spare.SetUp(fs, file, saved);
    }
    result.savedAs = CFileIdentity::Of(saved);
    return result;
}
