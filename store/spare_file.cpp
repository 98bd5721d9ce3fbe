#include "store/spare_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/fits.h"
#include "store/whole_file.h"
#include "system/system.h"

// The program ends by returning from main (the end of input, the exit
// choice, a hang-up), and the store's destructor removes the spare then.
// SIGINT and SIGTERM end it without that, so the spare is also given to
// os::RemoveAtEndingSignal, whose handler the program's entry installs.
// That unlink is made without the lock that a save holds: a save that then
// finds the spare gone, even halfway, falls back to the full path, so
// nothing is lost.

/*** the spare ***/

CSpareFile::~CSpareFile() {
    if (m_madeWith) {
        Remove(*m_madeWith);
    }
}

bool CSpareFile::NameFor(const CFileLock& file) {
    char name[kPathSize];
    char path[kPathSize];
    const int n = snprintf(name, sizeof name, ".%s.spare", file.name());
    if (!io::Fits(n, sizeof name) || !file.PathBeside(name, path, sizeof path)) {
        return false;
    }
    if (strcmp(path, m_path) != 0) {  // another student file: the old spare is not its
        m_ready = false;
        memcpy(m_path, path, sizeof m_path);
    }
    return true;
}

void CSpareFile::Drop(CFileSystem& fs) {
    fs.Unlink(m_path);
    m_ready = false;
}

CSpareFile::Outcome CSpareFile::Save(CFileSystem& fs, CFileLock& file, const struct stat* now,
                                     const void* data, size_t size, CStatus* status, bool* replaced) {
    *replaced = false;
    const char* path = file.path();
    if (!NameFor(file) || !m_ready || m_noExchange || !now || !S_ISREG(now->st_mode) ||
        fs.Access(path, W_OK) != 0) {
        return Outcome::kUnusable;
    }
    const int fd = fs.OpenWrite(m_path);
    if (fd < 0) {
        m_ready = false;
        return Outcome::kUnusable;
    }
    struct stat spare;
    if (fs.Fstat(fd, &spare) != 0 || !S_ISREG(spare.st_mode) || spare.st_nlink != 1 ||
        spare.st_uid != now->st_uid || spare.st_gid != now->st_gid ||
        (spare.st_mode & 07777) != (now->st_mode & 07777) || !file.LockNewcomer(m_path).ok()) {
        fs.Close(fd);
        m_ready = false;
        return Outcome::kUnusable;
    }

    auto fail = [&](int err) {
        Drop(fs);
        *status = CStatus::SystemError(err);
        return Outcome::kFailed;
    };
    const off_t length = static_cast<off_t>(size);
    if ((!m_left.Matches(spare) && fs.SyncDir(file.dirFd()) != 0) ||
        (spare.st_size > length && fs.Truncate(fd, length) != 0) || WriteAll(fs, fd, data, size) != 0 ||
        fs.DataSync(fd) != 0) {
        const int err = errno;
        fs.Close(fd);
        return fail(err);
    }
    if (fs.Close(fd) != 0) {
        return fail(errno);
    }
    if (fs.Exchange(m_path, path) != 0) {
        const int err = errno;
        const bool cannot = err == os::kInvalidArgument || err == os::kNotSupported;
        if (cannot) {
            m_noExchange = true;
        }
        if (cannot || err == os::kNoSuchFile) {  // no such file: one of the names went meanwhile
            Drop(fs);
            return Outcome::kUnusable;
        }
        return fail(err);
    }
    *replaced = true;
    if (fs.SyncDir(file.dirFd()) != 0) {
        const int err = errno;
        if (fs.Exchange(m_path, path) == 0) {
            *replaced = false;
        }
        return fail(err);
    }
    // The old table, now the spare, is what the next save overwrites.
    struct stat left;
    if (fs.Stat(m_path, &left) == 0) {
        m_left = CFileIdentity::Of(left);
    } else {
        m_ready = false;
    }
    *status = CStatus::Ok();
    return Outcome::kSaved;
}

void CSpareFile::SetUp(CFileSystem& fs, const CFileLock& file, const struct stat& saved) {
    if (m_noExchange || !NameFor(file)) {
        return;
    }
    m_ready = false;
    fs.Unlink(m_path);  // a leftover of a crash, or of another copy's session
    const int fd = fs.CreateNew(m_path);
    if (fd < 0) {
        return;
    }
    if (!m_madeWith) {
        m_madeWith = &fs;
    }
    os::RemoveAtEndingSignal(m_path);
    struct stat made;
    const bool ok =
        KeepOwner(fs, fd, saved) == 0 && fs.Chmod(fd, saved.st_mode & 07777) == 0 && fs.Fstat(fd, &made) == 0;
    if (fs.Close(fd) != 0 || !ok) {
        fs.Unlink(m_path);
        return;
    }
    m_left = CFileIdentity::Of(made);
    m_ready = true;
}

void CSpareFile::Remove(CFileSystem& fs) {
    if (!m_madeWith) {
        return;
    }
    os::KeepAtEndingSignal(m_path);
    fs.Unlink(m_path);
    m_ready = false;
    m_madeWith = nullptr;
}
