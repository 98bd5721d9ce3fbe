#include "records/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

/*** the real file system ***/

CFileSystem& CFileSystem::Default() {
    static CFileSystem real;
    return real;
}

int CFileSystem::CreateTemp(char* templ) {
    return mkostemp(templ, O_CLOEXEC);
}

int CFileSystem::Chmod(int fd, mode_t mode) {
    return fchmod(fd, mode);
}

ssize_t CFileSystem::Write(int fd, const void* data, size_t size) {
    return write(fd, data, size);
}

int CFileSystem::Sync(int fd) {
    return fsync(fd);
}

int CFileSystem::Close(int fd) {
    return close(fd);
}

int CFileSystem::Rename(const char* from, const char* to) {
    return rename(from, to);
}

int CFileSystem::SyncDir(const char* dir) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int rc = fsync(fd);
    // A file system that cannot sync a folder says EINVAL; there is nothing
    // more to be done for the rename there, and refusing every save would
    // help nobody.
    if (rc != 0 && errno == EINVAL) {
        rc = 0;
    }
    int err = errno;
    close(fd);
    errno = err;
    return rc;
}

int CFileSystem::Unlink(const char* path) {
    return unlink(path);
}

int CFileSystem::MakeDir(const char* path, mode_t mode) {
    return mkdir(path, mode);
}

int CFileSystem::Stat(const char* path, struct stat* st) {
    return stat(path, st);
}

/*** the safe replace ***/

namespace {

constexpr size_t kPathSize = 1024;
constexpr char kTempSuffix[] = ".XXXXXX";
constexpr size_t kTempSuffixLen = sizeof kTempSuffix - 1;

// A path cut into its folder and its last name. `prefixLen` is the length of
// the path up to and including its last slash, 0 when there is none.
struct CPathParts {
    char dir[kPathSize];
    const char* base;
    size_t prefixLen;
};

bool SplitPath(const char* path, CPathParts* parts) {
    const char* slash = strrchr(path, '/');
    parts->base = slash ? slash + 1 : path;
    parts->prefixLen = slash ? static_cast<size_t>(slash + 1 - path) : 0;
    if (!slash) {
        strcpy(parts->dir, ".");
        return true;
    }
    size_t dirLen = slash == path ? 1 : static_cast<size_t>(slash - path);  // "/x" lives in "/"
    if (dirLen >= sizeof parts->dir) {
        return false;
    }
    memcpy(parts->dir, path, dirLen);
    parts->dir[dirLen] = '\0';
    return true;
}

// The temporary file's name: ".NAME.XXXXXX" in the file's own folder, so the
// rename never crosses file systems and a later save can tell it by name.
bool MakeTempName(const char* path, const CPathParts& parts, char* out, size_t outSize) {
    int n =
        snprintf(out, outSize, "%.*s.%s%s", static_cast<int>(parts.prefixLen), path, parts.base, kTempSuffix);
    return n >= 0 && static_cast<size_t>(n) < outSize;
}

bool IsTempName(const char* name, const char* base) {
    size_t baseLen = strlen(base);
    return name[0] == '.' && strncmp(name + 1, base, baseLen) == 0 && name[1 + baseLen] == '.' &&
           strlen(name) == 1 + baseLen + kTempSuffixLen;
}

// A temporary file still there when a save starts was left by a save that
// died on the way; it can never become the student file, so it goes. Best
// effort: a leftover that cannot be removed harms nothing.
void RemoveStaleTemps(CFileSystem& fs, const char* path, const CPathParts& parts) {
    DIR* dir = opendir(parts.dir);
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (!IsTempName(entry->d_name, parts.base)) {
            continue;
        }
        char stale[kPathSize + 16];
        int n =
            snprintf(stale, sizeof stale, "%.*s%s", static_cast<int>(parts.prefixLen), path, entry->d_name);
        if (n >= 0 && static_cast<size_t>(n) < sizeof stale) {
            fs.Unlink(stale);
        }
    }
    closedir(dir);
}

// Makes `dir` and every missing folder above it, mode 0700.
int MakeDirs(CFileSystem& fs, const char* dir) {
    char partial[kPathSize];
    size_t len = strlen(dir);
    if (len >= sizeof partial) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(partial, dir, len + 1);
    for (size_t i = 1; i <= len; ++i) {
        if (partial[i] != '/' && partial[i] != '\0') {
            continue;
        }
        if (partial[i - 1] == '/') {
            continue;
        }
        char keep = partial[i];
        partial[i] = '\0';
        if (fs.MakeDir(partial, 0700) != 0 && errno != EEXIST) {
            return -1;
        }
        partial[i] = keep;
    }
    return 0;
}

int WriteAll(CFileSystem& fs, int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = fs.Write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {  // no progress and no reason given
            errno = EIO;
            return -1;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Opens a new temporary file, making the folder first when it is missing
// and the caller wants that.
int CreateTempFile(CFileSystem& fs, const char* path, const CPathParts& parts, char* temp, size_t tempSize,
                   CMissingFolder missingFolder) {
    if (!MakeTempName(path, parts, temp, tempSize)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = fs.CreateTemp(temp);
    if (fd >= 0 || errno != ENOENT || missingFolder == CMissingFolder::kFail) {
        return fd;
    }
    if (MakeDirs(fs, parts.dir) != 0) {
        return -1;
    }
    MakeTempName(path, parts, temp, tempSize);  // a failed attempt may have changed the X's
    return fs.CreateTemp(temp);
}

}  // namespace

CStatus ReplaceFile(CFileSystem& fs, const char* path, const void* data, size_t size, bool* replaced,
                    CMissingFolder missingFolder) {
    if (replaced) {
        *replaced = false;
    }
    CPathParts parts;
    if (!SplitPath(path, &parts)) {
        return CStatus::SystemError(ENAMETOOLONG);
    }
    if (parts.base[0] == '\0') {
        return CStatus::SystemError(EISDIR);
    }

    RemoveStaleTemps(fs, path, parts);

    struct stat old;
    mode_t mode = fs.Stat(path, &old) == 0 ? (old.st_mode & 07777) : 0600;

    char temp[kPathSize + 16];
    int fd = CreateTempFile(fs, path, parts, temp, sizeof temp, missingFolder);
    if (fd < 0) {
        return CStatus::SystemError(errno);
    }

    if (fs.Chmod(fd, mode) != 0 || WriteAll(fs, fd, static_cast<const char*>(data), size) != 0 ||
        fs.Sync(fd) != 0) {
        int err = errno;
        fs.Close(fd);
        fs.Unlink(temp);
        return CStatus::SystemError(err);
    }
    if (fs.Close(fd) != 0 || fs.Rename(temp, path) != 0) {
        int err = errno;
        fs.Unlink(temp);
        return CStatus::SystemError(err);
    }
    if (replaced) {
        *replaced = true;
    }
    if (fs.SyncDir(parts.dir) != 0) {
        return CStatus::SystemError(errno);
    }
    return CStatus::Ok();
}
