#include "records/spare_file.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

/*** removal when the program is ended by a signal ***/

// The program ends by returning from main (the end of input, the exit
// choice, a hang-up), and the store's destructor removes the spare then.
// SIGINT and SIGTERM end it without that, so a handler removes the spare
// first and then lets the signal take the effect it had before. The unlink
// is made without the lock that a save holds: a save that then finds the
// spare gone, even halfway, falls back to the full path, so nothing is lost.

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM};
constexpr size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The handler can reach only globals.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
char g_spareToRemove[CSpareFile::kPathSize];
volatile sig_atomic_t g_spareArmed = 0;
struct sigaction g_before[kEndingSignalCount];
bool g_handlersSet = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void RemoveSpareAndEnd(int sig) {
    const int savedErrno = errno;
    if (g_spareArmed) {
        (void)unlink(g_spareToRemove);  // best effort: a leftover goes with the next session
        g_spareArmed = 0;
    }
    for (size_t i = 0; i < kEndingSignalCount; ++i) {
        struct sigaction ours;
        // Raised with this handler still in place, the signal would only
        // come back here: if the action before cannot be put back, it is
        // dropped.
        if (kEndingSignals[i] == sig && sigaction(sig, &g_before[i], &ours) == 0) {
            (void)raise(sig);  // delivered at once: the handler runs with SA_NODEFER
            (void)sigaction(sig, &ours, nullptr);
        }
    }
    errno = savedErrno;
}

void ArmRemovalOnSignal(const char* path) {
    g_spareArmed = 0;
    (void)snprintf(g_spareToRemove, sizeof g_spareToRemove, "%s",
                   path);  // fits: the same size as the store's
    g_spareArmed = 1;
    if (g_handlersSet) {
        return;
    }
    g_handlersSet = true;
    struct sigaction ours {};
    ours.sa_handler = RemoveSpareAndEnd;
    ours.sa_flags = SA_NODEFER | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (size_t i = 0; i < kEndingSignalCount; ++i) {
        // A signal ignored at start, as under nohup, stays ignored.
        if (sigaction(kEndingSignals[i], nullptr, &g_before[i]) == 0 && g_before[i].sa_handler != SIG_IGN) {
            (void)sigaction(kEndingSignals[i], &ours, nullptr);
        }
    }
}

void DisarmRemovalOnSignal(const char* path) {
    if (g_spareArmed && strcmp(g_spareToRemove, path) == 0) {
        g_spareArmed = 0;
    }
}

}  // namespace

/*** the spare ***/

bool SpareFileName(const char* path, char* out, size_t outSize) {
    const char* slash = strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    const int prefixLen = static_cast<int>(base - path);
    const int n = snprintf(out, outSize, "%.*s.%s.spare", prefixLen, path, base);
    return n >= 0 && static_cast<size_t>(n) < outSize;
}

CSpareFile::~CSpareFile() {
    if (m_madeWith) {
        Remove(*m_madeWith);
    }
}

CSpareFile& CSpareFile::operator=(CSpareFile&& other) {
    if (this != &other) {
        if (m_madeWith) {
            Remove(*m_madeWith);
        }
        memcpy(m_path, other.m_path, sizeof m_path);
        m_madeWith = other.m_madeWith;
        m_ready = other.m_ready;
        m_noExchange = other.m_noExchange;
        m_left = other.m_left;
        other.m_madeWith = nullptr;
        other.m_ready = false;
    }
    return *this;
}

bool CSpareFile::NameFor(const char* path) {
    char name[kPathSize];
    if (!SpareFileName(path, name, sizeof name)) {
        return false;
    }
    if (strcmp(name, m_path) != 0) {  // another student file: the old spare is not its
        m_ready = false;
        memcpy(m_path, name, sizeof m_path);
    }
    return true;
}

void CSpareFile::Drop(CFileSystem& fs) {
    fs.Unlink(m_path);
    m_ready = false;
}

CSpareFile::Outcome CSpareFile::Save(CFileSystem& fs, const CFileLock& file, const void* data, size_t size,
                                     CStatus* status, bool* replaced) {
    *replaced = false;
    const char* path = file.path();
    struct stat now;
    if (!NameFor(path) || !m_ready || m_noExchange || fs.Stat(path, &now) != 0 || !S_ISREG(now.st_mode) ||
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
        spare.st_uid != now.st_uid || spare.st_gid != now.st_gid ||
        (spare.st_mode & 07777) != (now.st_mode & 07777)) {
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
        if (err == EINVAL || err == ENOSYS) {
            m_noExchange = true;
        }
        if (err == EINVAL || err == ENOSYS || err == ENOENT) {  // ENOENT: a name went meanwhile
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

void CSpareFile::SetUp(CFileSystem& fs, const CFileLock& file) {
    struct stat saved;
    if (m_noExchange || !NameFor(file.path()) || fs.Stat(file.path(), &saved) != 0) {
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
    ArmRemovalOnSignal(m_path);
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
    DisarmRemovalOnSignal(m_path);
    fs.Unlink(m_path);
    m_ready = false;
    m_madeWith = nullptr;
}
