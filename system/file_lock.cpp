// The lock on the student file, as every copy of the program takes it:
//
//  1. FindFile: the path names the file once its links are followed, each
//     only where the kernel's protected_symlinks rule would follow it
//     (FollowLinks), so that no other user's link in a shared folder sends
//     a save onto another of this user's files.
//  2. OpenFolder: the file's folder is opened (made first, mode 0700, when
//     it is missing and that is asked for), and every later call names the
//     file in it, so a folder swapped in above it later changes nothing.
//  3. CheckFolderIsOwn: a change in the program's own data folder needs it
//     to be this user's alone.
//  4. LockNamed: the file is opened for reading, which only those who may
//     read it can do, not through a link, and locked (flock: shared to read,
//     exclusive to change), with pauses that end once CLockWait says
//     (CWaiting). Where there is no file yet, its folder's lock stands in
//     (LockStandIn), until a file comes.
//  5. LockOpenFile: under the lock, the name must still lead to the file
//     locked, since a save may have just replaced it; if not, step 4 again,
//     in the same wait. A link that came in the file's place sends the lock
//     back to step 1, a few times at most.
//  6. Held: a save locks the file that is to take the name before the
//     names change (LockNewcomer), and every file that has had the name
//     stays locked until the lock goes, so a copy that opens the name at
//     any moment waits for this one. A read goes through the descriptor
//     locked (OpenFile), never through the name again.
//
// Where a file held open cannot be replaced (Windows), step 4 locks a file
// of its own beside the student file instead (TakeBeside).
#include "system/file_lock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "io/fits.h"
#include "system/os.h"
#include "text/utf8.h"

namespace {

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxLinks = 40;

bool CopyPath(char (&out)[CFileLock::kPathSize], const char* path) {
    int n = snprintf(out, sizeof out, "%s", path);
    return io::Fits(n, sizeof out);
}

// The folder that holds the last name of `path`, as a path of its own in
// `out`: "." for none, "/" or "C:\\" for a root.
bool FolderOf(const char* path, char (&out)[CFileLock::kPathSize]) {
    const size_t length = os::SplitPath(path).folderLength;
    const int n = length == 0 ? snprintf(out, sizeof out, ".")
                              : snprintf(out, sizeof out, "%.*s", static_cast<int>(length), path);
    return io::Fits(n, sizeof out);
}

// The kernel's protected_symlinks rule: a link in a sticky folder that all
// may write is followed only when this user or the folder's owner owns it.
// The bits are POSIX's; a system with none of them (Windows) shows no link.
bool MayFollowLink(const CFileInfo& link, const CFileInfo& folder) {
    constexpr unsigned kSticky = 01000;
    constexpr unsigned kOthersMayWrite = 0002;
    const bool shared = (folder.access & kSticky) != 0 && (folder.access & kOthersMayWrite) != 0;
    return !shared || link.owner == os::UserId() || link.owner == folder.owner;
}

// Replaces `path` by what its links lead to, in every part of it, link
// after link, and refuses a link that the protected_symlinks rule would not
// follow (see MayFollowLink), so that another user cannot send a save
// onto a file of this user's through a shared folder, whatever the system's
// own setting. A relative target is taken from the link's own folder, as
// the kernel takes it. Where a part is not there (or cannot be looked at),
// nothing after it can be a link that is followed.
CStatus FollowLinks(CFileCalls& calls, char (&path)[CFileLock::kPathSize]) {
    int hops = 0;
    size_t start = os::DriveLength(path);
    for (;;) {
        while (os::IsPathSeparator(path[start])) {
            ++start;
        }
        if (path[start] == '\0') {
            return CStatus::Ok();
        }
        size_t end = start;
        while (path[end] != '\0' && !os::IsPathSeparator(path[end])) {
            ++end;
        }
        const char after = path[end];
        path[end] = '\0';
        CFileInfo link;
        const bool looked = calls.LinkStat(CFolder{}, path, &link).ok();
        if (!looked || !link.IsLink()) {
            path[end] = after;
            if (!looked) {
                return CStatus::Ok();
            }
            start = end;
            continue;
        }
        char folder[CFileLock::kPathSize];
        if (!FolderOf(path, folder)) {
            return CStatus::SystemError(os::kNameTooLong);
        }
        CFileInfo holder;
        if (const CStatus held = calls.Stat(folder, &holder); !held.ok()) {  // the path ends at this part now
            return held;
        }
        if (!MayFollowLink(link, holder)) {
            return CStatus::LinkRefused();
        }
        if (++hops > kMaxLinks) {
            return CStatus::SystemError(os::kTooManyLinks);
        }
        char target[CFileLock::kPathSize];
        size_t n = 0;
        const CStatus read = calls.ReadLink(path, target, sizeof target, &n);
        path[end] = after;
        if (!read.ok()) {
            return read;
        }
        if (n >= sizeof target) {
            return CStatus::SystemError(os::kNameTooLong);
        }
        target[n] = '\0';
        const bool absolute = os::IsPathSeparator(target[0]) || os::DriveLength(target) != 0;
        const size_t keep = absolute ? 0 : start;
        char joined[CFileLock::kPathSize];
        const int m =
            snprintf(joined, sizeof joined, "%.*s%s%s", static_cast<int>(keep), path, target, path + end);
        if (!io::Fits(m, sizeof joined)) {
            return CStatus::SystemError(os::kNameTooLong);
        }
        memcpy(path, joined, static_cast<size_t>(m) + 1);
        start = absolute ? os::DriveLength(path) : start;
    }
}

// Flushes the folder that holds the last name of `path`, so that the name,
// just made, survives a power cut.
CStatus SyncParent(CFileCalls& calls, const char* path) {
    char parent[CFileLock::kPathSize];
    if (!FolderOf(path, parent)) {
        return CStatus::SystemError(os::kNameTooLong);
    }
    int fd = -1;
    if (const CStatus opened = calls.OpenDir(parent, &fd); !opened.ok()) {
        return opened;
    }
    const CStatus synced = calls.SyncDir(fd);
    calls.CloseReadOnly(fd);
    return synced;
}

// Makes `dir` and every missing folder above it, mode 0700. Each folder
// made is flushed into the one above before the next is made in it, or a
// power cut could take a folder, and every file saved in it since, away
// with its name.
CStatus MakeDirs(CFileCalls& calls, const char* dir) {
    char partial[CFileLock::kPathSize];
    if (!CopyPath(partial, dir)) {
        return CStatus::SystemError(os::kNameTooLong);
    }
    const size_t len = strlen(partial);
    for (size_t i = 1; i <= len; ++i) {
        if ((!os::IsPathSeparator(partial[i]) && partial[i] != '\0') || os::IsPathSeparator(partial[i - 1])) {
            continue;
        }
        char keep = partial[i];
        partial[i] = '\0';
        const CStatus made = calls.MakeDir(partial, 0700);
        if (!made.ok() && !made.Is(os::kAlreadyExists)) {
            return made;
        }
        if (made.ok()) {
            if (const CStatus synced = SyncParent(calls, partial); !synced.ok()) {
                return synced;
            }
        }
        partial[i] = keep;
    }
    return CStatus::Ok();
}

// Whether the folder open at `fd`, at `dir`, is this user's alone.
CStatus CheckOpenFolder(CFileCalls& calls, int fd, const char* dir) {
    CFileInfo folder;
    if (const CStatus looked = calls.Fstat(fd, &folder); !looked.ok()) {
        return looked;
    }
    if (os::IsOwnAlone(folder.owner, folder.group, folder.access)) {
        return CStatus::Ok();
    }
    return CStatus::NotYoursAlone(dir, folder.owner, folder.access & 07777u);
}

}  // namespace

CStatus CheckDataFolder(CFileCalls& calls, const char* path) {
    char dir[CFileLock::kPathSize];
    if (!FolderOf(path, dir)) {
        return CStatus::SystemError(os::kNameTooLong);
    }
    int fd = -1;
    const CStatus opened = calls.OpenDir(dir, &fd);
    if (!opened.ok()) {
        return opened.Is(os::kNoSuchFile) ? CStatus::Ok() : opened;
    }
    const CStatus checked = CheckOpenFolder(calls, fd, dir);
    calls.CloseReadOnly(fd);
    return checked;
}

CFileLock::CFileLock(CFileCalls& calls, const char* path, CMissingFolder missingFolder, CLockMode mode,
                     const CLockWait& wait)
    : m_calls(calls),
      m_missingFolder(missingFolder),
      m_mode(mode),
      m_status(CStatus::Ok()),
      m_path(),
      m_dir(),
      m_prefix(),
      m_name(m_path),
      m_dirFd(-1),
      m_files{-1, -1, -1, -1} {
    m_status = Take(path, wait);
}

CFileLock::~CFileLock() {
    LetGo();
}

void CFileLock::LetGo() {
    for (int& fd : m_files) {
        if (fd >= 0) {
            m_calls.CloseReadOnly(fd);
            fd = -1;
        }
    }
    if (m_dirFd >= 0) {
        m_calls.CloseReadOnly(m_dirFd);
        m_dirFd = -1;
    }
}

bool CFileLock::PathBeside(const char* name, char* out, size_t size) const {
    const int n = snprintf(out, size, "%.*s%s", static_cast<int>(m_name - m_path), m_path, name);
    return io::Fits(n, size);
}

namespace {

// FNV-1a: a short, stable mark of a whole name for a name cut to fit.
uint32_t NameHash(const char* name) {
    uint32_t hash = 2166136261u;
    for (const char* p = name; *p != '\0'; ++p) {
        hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    }
    return hash;
}

}  // namespace

bool CFileLock::NameBeside(const char* suffix, char* out, size_t size) const {
    const size_t longest = os::LongestName(m_dirFd);
    const size_t nameLength = strlen(m_name);
    const size_t suffixLength = strlen(suffix);
    if (1 + nameLength + suffixLength <= longest) {
        const int n = snprintf(out, size, ".%s%s", m_name, suffix);
        return io::Fits(n, size);
    }
    constexpr size_t kMark = 9;  // "~" and eight hexadecimal digits
    if (longest < 1 + kMark + suffixLength + 1) {
        return false;
    }
    const size_t kept = utf8::CutLength(m_name, longest - 1 - kMark - suffixLength);
    const int n = snprintf(out, size, ".%.*s~%08x%s", static_cast<int>(kept), m_name,
                           static_cast<unsigned>(NameHash(m_name)), suffix);
    return io::Fits(n, size);
}

CStatus CFileLock::Look(CFileInfo* info) const {
    if (os::kLocksBesideFile) {  // the file is never held open there
        return m_calls.Stat(m_path, info);
    }
    // One look at the name, then at the held files, the newest first, until
    // one is the file named: its descriptor's look is the answer.
    CFileInfo named;
    if (m_calls.LinkStat(FileFolder(), FileName(), &named).ok()) {
        for (int i = kHeldFiles - 1; i >= 0; --i) {
            if (m_files[i] < 0) {
                continue;
            }
            if (const CStatus looked = m_calls.Fstat(m_files[i], info); !looked.ok()) {
                return looked;
            }
            if (info->SameFile(named)) {
                return CStatus::Ok();
            }
        }
    }
    return CStatus::SystemError(os::kNoSuchFile);
}

CStatus CFileLock::OpenFile(int* fd) const {
    *fd = -1;
    if (!m_status.ok()) {
        return m_status;
    }
    if (!os::kLocksBesideFile) {
        if (m_files[0] < 0) {  // the folder stands in for a file not there
            return CStatus::SystemError(os::kNoSuchFile);
        }
        return m_calls.Duplicate(m_files[0], fd);
    }
    const CStatus opened = m_calls.OpenRead(m_path, fd);
    if (!opened.ok()) {
        return opened.Is(os::kNoSuchFile) && m_sawFile ? CStatus::ChangedWhileOpened() : opened;
    }
    CFileInfo now;
    const CStatus looked = m_calls.Fstat(*fd, &now);
    const CStatus status = !looked.ok()                       ? looked
                           : m_sawFile && now.SameFile(m_saw) ? CStatus::Ok()
                                                              : CStatus::ChangedWhileOpened();
    if (!status.ok()) {
        m_calls.CloseReadOnly(*fd);
        *fd = -1;
    }
    return status;
}

CStatus CFileLock::LockNewcomer(const char* name) {
    if (os::kLocksBesideFile) {  // the lock beside the file covers every name
        return CStatus::Ok();
    }
    int* slot = std::find(std::begin(m_files), std::end(m_files), -1);
    if (slot == std::end(m_files)) {
        return CStatus::InUse();
    }
    int fd = -1;
    if (const CStatus opened = m_calls.OpenToLock(folder(), name, &fd); !opened.ok()) {
        return opened;
    }
    if (const CStatus locked = m_calls.TryLock(fd, false); !locked.ok()) {
        m_calls.CloseReadOnly(fd);
        return locked.Is(os::kWouldBlock) ? CStatus::InUse() : locked;
    }
    *slot = fd;
    return CStatus::Ok();
}

/*** taking the lock, step by step ***/

// A link that came in the file's place between the look and the open is
// looked at afresh this many times in all, so that one swapped in and out
// without end cannot hold the lock up.
constexpr int kTriesAfterALink = 4;

// The longest pause between two tries for a lock: short enough that a copy
// waiting in turn loses little time, long enough to cost nothing.
constexpr std::chrono::milliseconds kLongestPause{20};

struct CFileLock::CWaiting {
    const CLockWait& wait;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool noticed = false;

    bool Over() const {
        return std::chrono::steady_clock::now() - start >= wait.giveUpAfter;
    }
    void Notice() {
        noticed = true;
        if (wait.notice) {
            wait.notice(true, wait.context);
        }
    }
    // Tries for the lock on `fd` until it is had or the wait gives up, and
    // tells of the wait once it has lasted long enough.
    CStatus Lock(CFileCalls& calls, int fd, CLockMode mode) {
        std::chrono::milliseconds pause{1};
        for (;;) {
            const CStatus tried = calls.TryLock(fd, mode == CLockMode::kShared);
            if (!tried.Is(os::kWouldBlock)) {
                return tried;
            }
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited >= wait.giveUpAfter) {
                return CStatus::InUse();
            }
            if (!noticed && waited >= wait.noticeAfter) {
                Notice();
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, kLongestPause);
        }
    }
    // A wait that gave up is told of, even when a busy machine let it pass
    // its whole time before it could tell of it.
    void End(const CStatus& status) {
        if (status.Is(CStatus::CKind::kInUse) && !noticed) {
            Notice();
        }
        if (noticed && wait.notice) {
            wait.notice(false, wait.context);
        }
    }
};

CStatus CFileLock::Take(const char* path, const CLockWait& wait) {
    CWaiting waiting{wait};
    CStatus status = CStatus::Ok();
    for (int tries = 1;; ++tries) {
        bool linkCame = false;
        status = TakeOnce(path, waiting, &linkCame);
        if (status.ok() || !linkCame || tries == kTriesAfterALink) {
            break;
        }
        LetGo();
    }
    waiting.End(status);
    if (!status.ok()) {
        LetGo();
    }
    return status;
}

CStatus CFileLock::TakeOnce(const char* path, CWaiting& waiting, bool* linkCame) {
    CStatus status = FindFile(path);
    if (status.ok()) {
        status = OpenFolder(m_missingFolder);
    }
    if (status.ok() && m_missingFolder == CMissingFolder::kMakeOwn && m_mode == CLockMode::kExclusive) {
        status = CheckFolderIsOwn(path);
    }
    if (!status.ok()) {
        return status;
    }
    if (os::kLocksBesideFile) {
        // No file can be there without its folder: a reader finds none, as
        // the lock on the file itself says where it is taken.
        return m_noFolder ? CStatus::NoFolder() : TakeBeside(waiting);
    }
    return LockNamed(waiting, linkCame);
}

// Step 1: m_path is `path` with its links followed, m_dir and m_prefix its
// folder, m_name its last name.
CStatus CFileLock::FindFile(const char* path) {
    if (path[0] == '\0' || !CopyPath(m_path, path)) {  // an empty name is one that did not fit
        return CStatus::SystemError(os::kNameTooLong);
    }
    if (const CStatus followed = FollowLinks(m_calls, m_path); !followed.ok()) {
        return followed;
    }
    const size_t nameStart = os::SplitPath(m_path).nameStart;
    m_name = m_path + nameStart;
    if (m_name[0] == '\0') {
        return CStatus::SystemError(os::kIsFolder);
    }
    memcpy(m_prefix, m_path, nameStart);
    m_prefix[nameStart] = '\0';
    // Cannot fail: the folder is part of the path, which fitted.
    return FolderOf(m_path, m_dir) ? CStatus::Ok() : CStatus::SystemError(os::kNameTooLong);
}

// Step 2. A reader needs the folder only to stand in for a file not there,
// so it goes on without one.
CStatus CFileLock::OpenFolder(CMissingFolder missingFolder) {
    CStatus opened = m_calls.OpenDir(m_dir, &m_dirFd);
    if (opened.Is(os::kNoSuchFile) && MakesFolder(missingFolder)) {
        if (const CStatus made = MakeDirs(m_calls, m_dir); !made.ok()) {
            return made;
        }
        opened = m_calls.OpenDir(m_dir, &m_dirFd);
    }
    m_noFolder = opened.Is(os::kNoSuchFile);
    return opened.ok() || m_mode == CLockMode::kShared ? CStatus::Ok() : opened;
}

// Step 3. Anyone else who may write in the data folder could have put a
// link to any file of this user's in the student file's place. The folder
// checked is the one opened, unless links lead the file elsewhere.
CStatus CFileLock::CheckFolderIsOwn(const char* path) const {
    char named[kPathSize];  // the folder named, before any link is followed
    if (!FolderOf(path, named)) {
        return CStatus::SystemError(os::kNameTooLong);
    }
    return strcmp(m_dir, named) == 0 ? CheckOpenFolder(m_calls, m_dirFd, m_dir)
                                     : CheckDataFolder(m_calls, path);
}

// Step 4: locks what has the name, again and again within the one wait,
// until the name still leads to what is locked.
CStatus CFileLock::LockNamed(CWaiting& waiting, bool* linkCame) {
    // The first try is made however short the wait, so that a wait of
    // nothing still takes a lock that nobody holds.
    for (bool first = true;; first = false) {
        if (!first && waiting.Over()) {
            return CStatus::InUse();
        }
        int fd = -1;
        const CStatus opened = m_calls.OpenToLock(FileFolder(), FileName(), &fd);
        *linkCame = opened.Is(os::kTooManyLinks);  // a link put there since the look
        bool held = false;
        const CStatus status = opened.ok()                  ? LockOpenFile(fd, waiting, &held)
                               : opened.Is(os::kNoSuchFile) ? LockStandIn(waiting, &held)
                                                            : opened;
        if (!status.ok() || held) {
            return status;
        }
    }
}

// Step 5: the file open at `fd`, locked, is held when the name still
// leads to it (`*held`); else it was replaced or removed while this copy
// waited, and the lock is to be taken on what has the name now.
CStatus CFileLock::LockOpenFile(int fd, CWaiting& waiting, bool* held) {
    if (const CStatus locked = waiting.Lock(m_calls, fd, m_mode); !locked.ok()) {
        m_calls.CloseReadOnly(fd);
        return locked;
    }
    bool same = false;
    const CStatus compared = m_calls.IsSameFile(fd, FileFolder(), FileName(), &same);
    *held = compared.ok() && same;
    if (*held) {
        m_files[0] = fd;
        return CStatus::Ok();
    }
    m_calls.CloseReadOnly(fd);
    return compared.Is(os::kNoSuchFile) ? CStatus::Ok() : compared;
}

// The folder's lock, for a file not there (`*held`). A file that came while
// this copy waited has its own lock to take, and the folder's goes.
CStatus CFileLock::LockStandIn(CWaiting& waiting, bool* held) {
    if (m_dirFd < 0) {  // no file, and no folder to stand in for it
        return m_noFolder ? CStatus::NoFolder() : CStatus::SystemError(os::kNoSuchFile);
    }
    if (const CStatus locked = waiting.Lock(m_calls, m_dirFd, m_mode); !locked.ok()) {
        return locked;
    }
    CFileInfo came;
    const CStatus looked = m_calls.LinkStat(FileFolder(), FileName(), &came);
    *held = !looked.ok();
    if (*held) {
        return looked.Is(os::kNoSuchFile) ? CStatus::Ok() : looked;
    }
    // The folder's lock goes only with its descriptor, so the folder is
    // opened again by its name; it must be the folder opened and checked
    // before, or a folder swapped in since would take the saves.
    CFileInfo before;
    const CStatus lookedBefore = m_calls.Fstat(m_dirFd, &before);
    m_calls.CloseReadOnly(m_dirFd);
    m_dirFd = -1;
    if (!lookedBefore.ok()) {
        return lookedBefore;
    }
    const CStatus reopened = OpenFolder(CMissingFolder::kFail);
    if (!reopened.ok() || m_dirFd < 0) {
        return reopened;
    }
    CFileInfo after;
    if (const CStatus lookedAfter = m_calls.Fstat(m_dirFd, &after); !lookedAfter.ok()) {
        return lookedAfter;
    }
    return after.SameFile(before) ? CStatus::Ok() : CStatus::ChangedWhileOpened();
}

// Where a file held open cannot be replaced, the lock is on ".NAME.lock"
// beside the file, made by the first copy that needs it and never replaced
// nor removed, so it lives with the file, on a share too. A reader that
// cannot have it (a folder it may not write, none at all) reads without it.
CStatus CFileLock::TakeBeside(CWaiting& waiting) {
    char name[kPathSize];
    char beside[kPathSize];
    if (!NameBeside(".lock", name, sizeof name) || !PathBeside(name, beside, sizeof beside)) {
        return CStatus::SystemError(os::kNameTooLong);
    }
    int fd = -1;
    if (const CStatus opened = m_calls.OpenLockFile(beside, &fd); !opened.ok()) {
        return m_mode == CLockMode::kShared ? CStatus::Ok() : opened;
    }
    if (const CStatus waited = waiting.Lock(m_calls, fd, m_mode); !waited.ok()) {
        m_calls.CloseReadOnly(fd);
        return waited;
    }
    m_files[0] = fd;
    // The file the name leads to now is the one a read may read: a read
    // opens the name again, as the file is never held open here.
    int file = -1;
    m_sawFile = false;
    if (m_calls.OpenRead(m_path, &file).ok()) {
        m_sawFile = m_calls.Fstat(file, &m_saw).ok() && m_saw.identified;
        m_calls.CloseReadOnly(file);
    }
    return CStatus::Ok();
}
