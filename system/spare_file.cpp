#include "system/spare_file.h"

#include <cstdio>
#include <cstring>

#include "io/fits.h"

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

void CSpareFile::Drop(CFileCalls& calls) {
    (void)calls.Unlink(m_path);
    m_ready = false;
}

CSpareFile::Outcome CSpareFile::Save(CFileCalls& calls, CFileLock& file, const CFileInfo* now,
                                     const void* data, size_t size, CStatus* status, bool* replaced) {
    *replaced = false;
    const char* path = file.path();
    if (!NameFor(file) || !m_ready || m_noExchange || !now || !now->IsRegular() ||
        !calls.MayWrite(path).ok()) {
        return Outcome::kUnusable;
    }
    int fd = -1;
    if (!calls.OpenWrite(m_path, &fd).ok()) {
        m_ready = false;
        return Outcome::kUnusable;
    }
    CFileInfo spare;
    if (!calls.Fstat(fd, &spare).ok() || !spare.IsRegular() || spare.links != 1 ||
        spare.owner != now->owner || spare.group != now->group || spare.access != now->access ||
        !file.LockNewcomer(m_path).ok()) {
        (void)calls.Close(fd);
        m_ready = false;
        return Outcome::kUnusable;
    }

    auto fail = [&](const CStatus& failed) {
        Drop(calls);
        *status = failed;
        return Outcome::kFailed;
    };
    CStatus step = m_left.SameState(spare) ? CStatus::Ok() : calls.SyncDir(file.dirFd());
    if (step.ok() && spare.size > size) {
        step = calls.Truncate(fd, size);
    }
    if (step.ok()) {
        step = WriteAll(calls, fd, data, size);
    }
    if (step.ok()) {
        step = calls.DataSync(fd);
    }
    if (!step.ok()) {
        (void)calls.Close(fd);
        return fail(step);
    }
    if (const CStatus closed = calls.Close(fd); !closed.ok()) {
        return fail(closed);
    }
    if (const CStatus swapped = calls.Exchange(m_path, path); !swapped.ok()) {
        const bool cannot = swapped.Is(os::kInvalidArgument) || swapped.Is(os::kNotSupported);
        if (cannot) {
            m_noExchange = true;
        }
        if (cannot || swapped.Is(os::kNoSuchFile)) {  // no such file: one of the names went meanwhile
            Drop(calls);
            return Outcome::kUnusable;
        }
        return fail(swapped);
    }
    *replaced = true;
    if (const CStatus synced = calls.SyncDir(file.dirFd()); !synced.ok()) {
        if (calls.Exchange(m_path, path).ok()) {
            *replaced = false;
        }
        return fail(synced);
    }
    // The old table, now the spare, is what the next save overwrites.
    CFileInfo left;
    if (calls.Stat(m_path, &left).ok()) {
        m_left = left;
    } else {
        m_ready = false;
    }
    *status = CStatus::Ok();
    return Outcome::kSaved;
}

void CSpareFile::SetUp(CFileCalls& calls, const CFileLock& file, const CFileInfo& saved) {
    if (m_noExchange || !NameFor(file)) {
        return;
    }
    m_ready = false;
    (void)calls.Unlink(m_path);  // a leftover of a crash, or of another copy's session
    int fd = -1;
    if (!calls.CreateNew(m_path, &fd).ok()) {
        return;
    }
    if (!m_madeWith) {
        m_madeWith = &calls;
    }
    os::RemoveAtEndingSignal(m_path);
    CFileInfo made;
    const bool ok =
        KeepOwner(calls, fd, saved).ok() && calls.Chmod(fd, saved.access).ok() && calls.Fstat(fd, &made).ok();
    if (!calls.Close(fd).ok() || !ok) {
        (void)calls.Unlink(m_path);
        return;
    }
    m_left = made;
    m_ready = true;
}

void CSpareFile::Remove(CFileCalls& calls) {
    if (!m_madeWith) {
        return;
    }
    os::KeepAtEndingSignal(m_path);
    (void)calls.Unlink(m_path);
    m_ready = false;
    m_madeWith = nullptr;
}
