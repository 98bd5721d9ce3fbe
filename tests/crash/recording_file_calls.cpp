/*
 * Passes each call on to the real CFileCalls and, when it succeeds, adds an op for the change to
 * the shared CCrashLog. Files and folders are logged by ids derived from their inodes, so an id
 * stays with a file while its names move. Opening or creating ties a descriptor to an id, which
 * later writes, truncates and file syncs look up, and closing unties it. A call that fails adds no
 * op. Once the copy is dead, each override except the two closes is refused before it touches the
 * disk.
 */
#include "recording_file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace crash {

namespace {

// Does not follow a link in the last part of the name, so a link gives its own inode and not its
// target's. 0 stands for a failed lookup.
uint64_t InodeAt(int dirFd, const char* name) {
    struct stat st;
    return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

uint64_t InodeOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// A negative fd means no open folder, so names are then paths from the working folder.
int At(const CFolder& in) {
    return in.fd >= 0 ? in.fd : AT_FDCWD;
}

CStatus Killed() {
    return CStatus::SystemError(EIO);
}

}  // namespace

// With an open folder the name is taken whole as a name in it. Otherwise the path is split:
// "made/data/students.bin" gives the folder "made/data" and the name "students.bin", and a bare
// "students.bin" gives the folder ".".
CId CRecordingFileCalls::FolderOf(const CFolder& in, const char* name, std::string* last) {
    if (in.fd >= 0) {
        *last = name;
        return m_log.IdOf(InodeOf(in.fd));
    }
    const std::filesystem::path path(name);
    *last = path.filename().string();
    const std::string parent = path.has_parent_path() ? path.parent_path().string() : ".";
    return m_log.IdOf(InodeAt(AT_FDCWD, parent.c_str()));
}

// Gives -1 if the name does not exist. It tells what the name means now, so Rename and Exchange
// must ask before they make the change.
CId CRecordingFileCalls::NamedId(const CFolder& in, const char* name) {
    const uint64_t inode = InodeAt(At(in), name);
    return inode == 0 ? -1 : m_log.IdOf(inode);
}

// Takes all the names that one call changed in a folder, so that a rename or an exchange is logged
// as one op and not as two steps. An entry of nullopt means that the name is gone.
void CRecordingFileCalls::Names(CId folder, std::vector<std::pair<std::string, std::optional<CEntry>>> names,
                                std::string what) {
    COp op;
    op.kind = COp::CKind::kNames;
    op.id = folder;
    op.names = std::move(names);
    op.what = std::move(what);
    m_log.Add(std::move(op));
}

CStatus CRecordingFileCalls::Created(const CFolder& in, const char* name, const CStatus& made, int fd,
                                     const char* what) {
    if (!made.ok()) {
        return made;
    }
    // `true` is passed only for something just made, here and in MakeDir. A file system may reuse
    // the inode number of a deleted file, so the number alone does not tell a new file from an old
    // one.
    const CId id = m_log.IdOf(InodeOf(fd), true);
    m_log.Opened(fd, id);
    std::string last;
    const CId folder = FolderOf(in, name, &last);
    Names(folder, {{last, CEntry{id, false, {}}}}, std::string(what) + " " + last);
    return made;
}

CStatus CRecordingFileCalls::CreateTemp(const CFolder& in, char* templ, int* fd) {
    if (Dead()) {
        return Killed();
    }
    const CStatus made = CFileCalls::CreateTemp(in, templ, fd);
    // `templ` is read only after the real call, which may write the chosen name into it.
    return Created(in, templ, made, *fd, "create");
}

CStatus CRecordingFileCalls::CreateNew(const CFolder& in, const char* name, int* fd) {
    if (Dead()) {
        return Killed();
    }
    const CStatus made = CFileCalls::CreateNew(in, name, fd);
    return Created(in, name, made, *fd, "create");
}

// Adds no op, but ties the descriptor to the file's id, without which a later Write could not say
// which file it changed.
CStatus CRecordingFileCalls::OpenWrite(const CFolder& in, const char* name, int* fd) {
    if (Dead()) {
        return Killed();
    }
    const CStatus opened = CFileCalls::OpenWrite(in, name, fd);
    if (opened.ok()) {
        m_log.Opened(*fd, m_log.IdOf(InodeOf(*fd)));
    }
    return opened;
}

CStatus CRecordingFileCalls::Write(int fd, const void* data, size_t size, size_t* written) {
    if (Dead()) {
        *written = 0;
        return Killed();
    }
    // Read before the write, which moves the position on. The op needs the place where the data
    // began.
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    // A limit of 0 means none. With a limit of 1000, a request for 4224 bytes writes 1000 and
    // reports that in `written`, so the caller has to go on with the rest.
    const CStatus wrote =
        CFileCalls::Write(fd, data, m_maxWrite && size > m_maxWrite ? m_maxWrite : size, written);
    // Logs the bytes really written, not those asked for, since even without a limit a write may
    // be short.
    if (wrote.ok() && *written > 0) {
        COp op;
        op.kind = COp::CKind::kWrite;
        op.id = m_log.FileAt(fd);
        op.offset = static_cast<uint64_t>(offset);
        op.data.assign(static_cast<const char*>(data), *written);
        op.what = "write " + std::to_string(*written) + " bytes at " + std::to_string(offset);
        m_log.Add(std::move(op));
    }
    return wrote;
}

CStatus CRecordingFileCalls::Truncate(int fd, uint64_t size) {
    if (Dead()) {
        return Killed();
    }
    const CStatus cut = CFileCalls::Truncate(fd, size);
    if (cut.ok()) {
        COp op;
        op.kind = COp::CKind::kTruncate;
        op.id = m_log.FileAt(fd);
        op.size = size;
        op.what = "truncate to " + std::to_string(size);
        m_log.Add(std::move(op));
    }
    return cut;
}

// Both kinds of file sync are logged as the same op. A failed one is left out, so the log never
// counts its data as synced.
CStatus CRecordingFileCalls::FileSynced(int fd, const CStatus& synced) {
    if (synced.ok()) {
        m_log.Add(COp{COp::CKind::kSync, m_log.FileAt(fd), 0, {}, 0, {}, "sync the file"});
    }
    return synced;
}

CStatus CRecordingFileCalls::Sync(int fd) {
    if (Dead()) {
        return Killed();
    }
    // Goes by the call and not by the file: each Sync counts as the temporary file's and each
    // DataSync as the spare's. A skipped sync is neither made nor logged, yet the caller is told
    // that it worked.
    if (m_skip == CSkip::kTempFileSync) {
        return CStatus::Ok();
    }
    return FileSynced(fd, CFileCalls::Sync(fd));
}

CStatus CRecordingFileCalls::DataSync(int fd) {
    if (Dead()) {
        return Killed();
    }
    if (m_skip == CSkip::kSpareDataSync) {
        return CStatus::Ok();
    }
    return FileSynced(fd, CFileCalls::DataSync(fd));
}

// A dead copy's descriptors are closed all the same: by the kernel.
CStatus CRecordingFileCalls::Close(int fd) {
    // Untied before the real close, because the kernel may give the same number to the next file
    // opened.
    m_log.Closed(fd);
    return CFileCalls::Close(fd);
}

void CRecordingFileCalls::CloseReadOnly(int fd) {
    m_log.Closed(fd);
    CFileCalls::CloseReadOnly(fd);
}

CStatus CRecordingFileCalls::Rename(const CFolder& in, const char* from, const char* to) {
    if (Dead()) {
        return Killed();
    }
    // Looked up before the rename, while `from` still names the file. Afterwards `to` gets this id
    // and `from` is logged as gone.
    const CId moved = NamedId(in, from);
    const CStatus renamed = CFileCalls::Rename(in, from, to);
    if (renamed.ok()) {
        std::string toName;
        std::string fromName;
        const CId folder = FolderOf(in, to, &toName);
        (void)FolderOf(in, from, &fromName);  // the same folder: a rename never moves across
        Names(folder, {{toName, CEntry{moved, false, {}}}, {fromName, std::nullopt}},
              "rename " + fromName + " " + toName);
        m_swapped = true;
    }
    return renamed;
}

CStatus CRecordingFileCalls::Exchange(const CFolder& in, const char* a, const char* b) {
    if (Dead()) {
        return Killed();
    }
    // Both ids are taken before the swap and logged crosswise: `a` gets what `b` named, and `b`
    // what `a` named.
    const CId first = NamedId(in, a);
    const CId second = NamedId(in, b);
    const CStatus swapped = CFileCalls::Exchange(in, a, b);
    if (swapped.ok()) {
        std::string aName;
        std::string bName;
        const CId folder = FolderOf(in, a, &aName);
        (void)FolderOf(in, b, &bName);  // the same folder, as for a rename
        Names(folder, {{aName, CEntry{second, false, {}}}, {bName, CEntry{first, false, {}}}},
              "exchange " + aName + " " + bName);
        m_swapped = true;
        // Set after the op is logged, so the swap itself counts and still returns success. The
        // copy's next call is the first to be refused.
        m_dead = m_dieAfterSwap;
    }
    return swapped;
}

CStatus CRecordingFileCalls::Unlink(const CFolder& in, const char* name) {
    if (Dead()) {
        return Killed();
    }
    std::string last;
    const CId folder = FolderOf(in, name, &last);
    const CStatus removed = CFileCalls::Unlink(in, name);
    if (removed.ok()) {
        Names(folder, {{last, std::nullopt}}, "unlink " + last);
    }
    return removed;
}

CStatus CRecordingFileCalls::MakeDir(const char* path, unsigned mode) {
    if (Dead()) {
        return Killed();
    }
    const CStatus made = CFileCalls::MakeDir(path, mode);
    if (made.ok()) {
        std::string last;
        const CId parent = FolderOf(CFolder{}, path, &last);
        // The new folder has an inode only once the real call is done. Its id lets later ops name
        // entries inside it.
        const CId folder = m_log.IdOf(InodeAt(AT_FDCWD, path), true);
        Names(parent, {{last, CEntry{folder, true, {}}}}, "mkdir " + last);
    }
    return made;
}

CStatus CRecordingFileCalls::SyncDir(int dirFd) {
    if (Dead()) {
        return Killed();
    }
    // Checked before the skip, so a set failure is reported even when folder syncs are skipped. A
    // folder sync before the swap does not set it off. Clearing both flags makes it fire once, and
    // as nothing is logged, the swap stays unsynced in the log until a later folder sync.
    if (m_failSyncAfterSwap && m_swapped) {
        m_failSyncAfterSwap = false;
        m_swapped = false;
        return CStatus::SystemError(EIO);
    }
    // Any folder sync that gets here ends the wait, so a failure set later needs a new rename or
    // swap before it can fire.
    m_swapped = false;
    if (m_skip == CSkip::kFolderSync) {
        return CStatus::Ok();
    }
    const CStatus synced = CFileCalls::SyncDir(dirFd);
    if (synced.ok()) {
        m_log.Add(COp{COp::CKind::kSyncDir, m_log.IdOf(InodeOf(dirFd)), 0, {}, 0, {}, "sync the folder"});
    }
    return synced;
}

// Modes and owners, here and in Chown, are changed for real but not logged, so the log cannot tell
// when they reached the disk.
CStatus CRecordingFileCalls::Chmod(int fd, unsigned mode) {
    return Dead() ? Killed() : CFileCalls::Chmod(fd, mode);
}

CStatus CRecordingFileCalls::Chown(int fd, os::CUserId owner, os::CGroupId group) {
    return Dead() ? Killed() : CFileCalls::Chown(fd, owner, group);
}

}  // namespace crash
