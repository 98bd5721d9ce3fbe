#include "system/file_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/fits.h"
#include "system/os.h"

namespace {

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxLinks = 40;

bool CopyPath(char (&out)[CFileLock::kPathSize], const char* path) {
    int n = snprintf(out, sizeof out, "%s", path);
    return io::Fits(n, sizeof out);
}

// The length of `path` up to and including its last slash; 0 when it has
// none.
size_t PrefixLength(const char* path) {
    size_t length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        if (os::IsPathSeparator(path[i])) {
            length = i + 1;
        }
    }
    return length;
}

// Replaces `path` by what its links lead to, link after link. A relative
// target is taken from the link's own folder, as the kernel takes it.
int FollowLinks(CFileSystem& fs, char (&path)[CFileLock::kPathSize]) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        char target[CFileLock::kPathSize];
        ssize_t n = fs.ReadLink(path, target, sizeof target);
        if (n < 0) {
            // Not a link (EINVAL), or nothing there yet (ENOENT): this is
            // the file.
            return errno == os::kNotALink || errno == os::kNoSuchFile ? 0 : errno;
        }
        if (static_cast<size_t>(n) >= sizeof target) {
            return os::kNameTooLong;
        }
        target[n] = '\0';
        const size_t keep = target[0] == '/' ? 0 : PrefixLength(path);
        if (keep + static_cast<size_t>(n) >= sizeof path) {
            return os::kNameTooLong;
        }
        memcpy(path + keep, target, static_cast<size_t>(n) + 1);
    }
    return os::kTooManyLinks;
}

// Makes `dir` and every missing folder above it, mode 0700.
int MakeDirs(CFileSystem& fs, const char* dir) {
    char partial[CFileLock::kPathSize];
    if (!CopyPath(partial, dir)) {
        errno = os::kNameTooLong;
        return -1;
    }
    const size_t len = strlen(partial);
    for (size_t i = 1; i <= len; ++i) {
        if ((!os::IsPathSeparator(partial[i]) && partial[i] != '\0') || os::IsPathSeparator(partial[i - 1])) {
            continue;
        }
        char keep = partial[i];
        partial[i] = '\0';
        if (fs.MakeDir(partial, 0700) != 0 && errno != os::kAlreadyExists) {
            return -1;
        }
        partial[i] = keep;
    }
    return 0;
}

}  // namespace

CFileLock::CFileLock(CFileSystem& fs, const char* path, CMissingFolder missingFolder, CLockMode mode)
    : CFileLock(fs) {
    m_status = Take(path, missingFolder, mode);
}

CFileLock::CFileLock(CFileSystem& fs)
    : m_fs(fs), m_status(CStatus::SystemError(EBADF)), m_path(), m_dir(), m_name(m_path), m_dirFd(-1) {}

const CStatus& CFileLock::Hold(const char* path, CMissingFolder missingFolder, CLockMode mode) {
    if (m_dirFd < 0) {
        m_status = Take(path, missingFolder, mode);
    }
    return m_status;
}

CFileLock::~CFileLock() {
    if (m_dirFd >= 0) {
        m_fs.CloseReadOnly(m_dirFd);
    }
}

bool CFileLock::PathBeside(const char* name, char* out, size_t size) const {
    const int n = snprintf(out, size, "%.*s%s", static_cast<int>(m_name - m_path), m_path, name);
    return io::Fits(n, size);
}

CStatus CFileLock::Take(const char* path, CMissingFolder missingFolder, CLockMode mode) {
    if (path[0] == '\0' || !CopyPath(m_path, path)) {  // an empty name is one that did not fit
        return CStatus::SystemError(os::kNameTooLong);
    }
    if (int err = FollowLinks(m_fs, m_path); err != 0) {
        return CStatus::SystemError(err);
    }

    const size_t prefix = PrefixLength(m_path);
    m_name = m_path + prefix;
    if (m_name[0] == '\0') {
        return CStatus::SystemError(os::kIsFolder);
    }
    if (prefix == 0) {
        strcpy(m_dir, ".");
    } else {
        // "/x" lives in "/", and "C:\x" in "C:\" ("C:" alone is the current
        // folder of drive C).
        const bool root = prefix == 1 || m_path[prefix - 2] == ':';
        const size_t dirLen = root ? prefix : prefix - 1;
        memcpy(m_dir, m_path, dirLen);
        m_dir[dirLen] = '\0';
    }

    m_dirFd = m_fs.OpenDir(m_dir);
    if (m_dirFd < 0 && errno == os::kNoSuchFile && missingFolder == CMissingFolder::kMake) {
        if (MakeDirs(m_fs, m_dir) != 0) {
            return CStatus::SystemError(errno);
        }
        m_dirFd = m_fs.OpenDir(m_dir);
    }
    if (m_dirFd < 0) {
        return CStatus::SystemError(errno);
    }
    if ((mode == CLockMode::kShared ? m_fs.LockDirShared(m_dirFd) : m_fs.LockDir(m_dirFd)) != 0) {
        int err = errno;
        m_fs.CloseReadOnly(m_dirFd);
        m_dirFd = -1;
        return CStatus::SystemError(err);
    }
    return CStatus::Ok();
}
