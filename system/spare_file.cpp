#include "system/spare_file.h"

#include <cstdio>
#include <cstring>

#include "io/fits.h"

// The program ends by returning from main (the end of input, the exit
// choice, a hang-up), and its entry removes the spare then, through
// Remove; the store's destructor does the same for a store that goes
// without. SIGINT and SIGTERM end the program without either, so the spare
// is also given to os::RemoveAtEndingSignal, whose handler the program's
// entry installs.
// That unlink is made without the lock that a save holds: a save that then
// finds the spare gone, even halfway, falls back to the full path, so
// nothing is lost.

/*** the spare ***/

CSpareFile::~CSpareFile() {
    Remove();
}

void CSpareFile::Remove() {
    if (m_made) {
        m_made = false;
        m_ready = false;
        os::KeepAtEndingSignal(m_path);
        (void)m_calls.Unlink(CFolder{}, m_path);  // the lock, and its folder, are gone by now
    }
}

bool CSpareFile::NameFor(const CFileLock& file) {
    char name[kPathSize];
    char path[kPathSize];
    if (!file.NameBeside(".spare", name, sizeof name) || !file.PathBeside(name, path, sizeof path)) {
        return false;
    }
    if (strcmp(path, m_path) != 0) {  // another student file: the old spare is not its
        m_ready = false;
        memcpy(m_path, path, sizeof m_path);
        memcpy(m_name, name, sizeof m_name);
    }
    return true;
}

void CSpareFile::Drop(const CFileLock& file) {
    (void)m_calls.Unlink(file.folder(), m_name);
    m_ready = false;
}

// A save through the spare, each step for a reason:
//   - the spare is opened by its name in the folder the lock opened
//     (several copies of the program share it through its name, under
//     their lock; no folder swapped in since is written to) and must be a
//     regular file with one link and the student file's owner, group and
//     mode;
//   - unless the spare is provably the one this store left after its
//     own last save, whose swap was made durable then, the folder is
//     synced first: another copy, or one that crashed, may have swapped
//     the names without making the swap durable, and the spare's bytes
//     must never be those of the student file on disk;
//   - the spare is locked before it is written, and stays locked with the
//     old file until the lock goes (a copy that has it locked, having
//     opened the name before the last swap, makes the save take the full
//     path instead);
//   - the spare is shrunk when the table got shorter, then overwritten
//     with the whole table, and fdatasync'd, so the new bytes are down
//     before the names switch;
//   - the two names are swapped in one step (Exchange); the spare then
//     holds the old table, ready for the next save;
//   - the folder is synced, so the swap survives a power cut; should that
//     fail, the names are swapped back and the folder synced again, so
//     that the file is the old one on the disk too.
CSpareFile::Outcome CSpareFile::Save(CFileLock& file, const CFileInfo* now, const void* data, size_t size,
                                     CStatus* status, bool* replaced) {
    *replaced = false;
    const CFolder in = file.folder();
    const char* name = file.name();
    if (!NameFor(file) || !m_ready || m_noExchange || !now || !now->IsRegular() ||
        !m_calls.MayWrite(in, name).ok()) {
        return Outcome::kUnusable;
    }
    int fd = -1;
    if (!m_calls.OpenWrite(in, m_name, &fd).ok()) {
        m_ready = false;
        return Outcome::kUnusable;
    }
    CFileInfo spare;
    if (!m_calls.Fstat(fd, &spare).ok() || !spare.IsRegular() || spare.links != 1 ||
        spare.owner != now->owner || spare.group != now->group || spare.access != now->access ||
        !file.LockNewcomer(m_name).ok()) {
        (void)m_calls.Close(fd);
        m_ready = false;
        return Outcome::kUnusable;
    }

    auto fail = [&](const CStatus& failed) {
        Drop(file);
        *status = failed;
        return Outcome::kFailed;
    };
    CStatus step = m_left.SameState(spare) ? CStatus::Ok() : m_calls.SyncDir(file.dirFd());
    if (step.ok() && spare.size > size) {
        step = m_calls.Truncate(fd, size);
    }
    if (step.ok()) {
        step = WriteAllToFile(m_calls, fd, data, size);
    }
    if (step.ok()) {
        step = m_calls.DataSync(fd);
    }
    if (!step.ok()) {
        (void)m_calls.Close(fd);
        return fail(step);
    }
    if (const CStatus closed = m_calls.Close(fd); !closed.ok()) {
        return fail(closed);
    }
    if (const CStatus swapped = m_calls.Exchange(in, m_name, name); !swapped.ok()) {
        const bool cannot = swapped.Is(os::kInvalidArgument) || swapped.Is(os::kNotSupported);
        if (cannot) {
            m_noExchange = true;
        }
        if (cannot || swapped.Is(os::kNoSuchFile)) {  // no such file: one of the names went meanwhile
            Drop(file);
            return Outcome::kUnusable;
        }
        return fail(swapped);
    }
    *replaced = true;
    if (const CStatus synced = m_calls.SyncDir(file.dirFd()); !synced.ok()) {
        // The swap back counts only once it is flushed too: until then a
        // power cut may keep the swap, and the new table with it, which the
        // caller must then undo by a save of its own.
        if (m_calls.Exchange(in, m_name, name).ok() && m_calls.SyncDir(file.dirFd()).ok()) {
            *replaced = false;
        }
        return fail(synced);
    }
    // The old table, now the spare, is what the next save overwrites.
    CFileInfo left;
    if (m_calls.LinkStat(in, m_name, &left).ok()) {
        m_left = left;
    } else {
        m_ready = false;
    }
    *status = CStatus::Ok();
    return Outcome::kSaved;
}

void CSpareFile::SetUp(const CFileLock& file, const CFileInfo& saved) {
    if (m_noExchange || !NameFor(file)) {
        return;
    }
    m_ready = false;
    const CFolder in = file.folder();
    (void)m_calls.Unlink(in, m_name);  // a leftover of a crash, or of another copy's session
    int fd = -1;
    if (!m_calls.CreateNew(in, m_name, &fd).ok()) {
        return;
    }
    m_made = true;
    os::RemoveAtEndingSignal(m_path);
    CFileInfo made;
    const bool ok = KeepOwner(m_calls, fd, saved).ok() && m_calls.Chmod(fd, saved.access).ok() &&
                    m_calls.Fstat(fd, &made).ok();
    if (!m_calls.Close(fd).ok() || !ok) {
        (void)m_calls.Unlink(in, m_name);
        return;
    }
    m_left = made;
    m_ready = true;
}
