// A file system that is the real one except where a test tells it to fail:
// the nth call of a chosen step fails with a chosen errno, as a full disk, a
// broken disk or a refused permission would make it fail. It also counts the
// calls of every step, logs them in order with the descriptor each concerns,
// and can cut reads and writes short.
//
//   CFaultyFileSystem fs;
//   CStudents store(path, fs);
//   fs.FailAt(CFaultyFileSystem::kSync, ENOSPC);   // the next fsync fails
//   CStatus status = store.AddRecord("Ann", 20, "Math");
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

#include "system/file_system.h"

class CFaultyFileSystem : public CFileSystem {
public:
    enum Step {
        kCreate,
        kChmod,
        kWrite,
        kSync,
        kClose,
        kRename,
        kSyncDir,
        kUnlink,
        kMakeDir,
        kStat,
        kOpenRead,
        kFstat,
        kRead,
        kReadLink,
        kAccess,
        kOpenDir,
        kLock,
        kLockShared,
        kChown,
        kOpenWrite,
        kCreateNew,
        kTruncate,
        kDataSync,
        kExchange,
        kListDir,
        kStepCount
    };

    static const char* StepName(Step step) {
        static const char* const kNames[kStepCount] = {
            "create",   "chmod",    "write",    "fsync",      "close", "rename",    "syncdir",
            "unlink",   "mkdir",    "stat",     "open",       "fstat", "read",      "readlink",
            "access",   "opendir",  "lock",     "lockshared", "chown", "openwrite", "createnew",
            "truncate", "datasync", "exchange", "listdir"};
        return kNames[step];
    }

    // The `nth` call of `step` from now on (1 = the next one) fails with
    // `errnum`; every other call goes through. A failing close still closes
    // the fd, as Linux does.
    void FailAt(Step step, int errnum, int nth = 1) {
        m_failAt[step] = m_calls[step] + nth;
        m_errnum[step] = errnum;
    }

    // Every write passes at most `maxBytes` bytes on, as a write may.
    void LimitWrites(size_t maxBytes) {
        m_maxWrite = maxBytes;
    }
    // Every read asks for at most `maxBytes` bytes, as a read may give.
    void LimitReads(size_t maxBytes) {
        m_maxRead = maxBytes;
    }

    int Calls(Step step) const {
        return m_calls[step];
    }

    // One call: its step, and the descriptor it was given, or the one it
    // opened (create, opendir); -1 for a call by path or one that failed to
    // open.
    struct Call {
        Step step;
        int fd;
    };
    const std::vector<Call>& Log() const {
        return m_log;
    }
    void ClearLog() {
        m_log.clear();
    }

    int OpenRead(const char* path) override {
        return Fails(kOpenRead) ? -1 : CFileSystem::OpenRead(path);
    }
    int Fstat(int fd, struct stat* st) override {
        return Fails(kFstat, fd) ? -1 : CFileSystem::Fstat(fd, st);
    }
    ssize_t Read(int fd, void* data, size_t size) override {
        if (Fails(kRead, fd))
            return -1;
        return CFileSystem::Read(fd, data, m_maxRead && size > m_maxRead ? m_maxRead : size);
    }
    ssize_t ReadLink(const char* path, char* target, size_t size) override {
        return Fails(kReadLink) ? -1 : CFileSystem::ReadLink(path, target, size);
    }
    int Access(const char* path, int mode) override {
        return Fails(kAccess) ? -1 : CFileSystem::Access(path, mode);
    }
    int OpenDir(const char* path) override {
        return Opened(Fails(kOpenDir) ? -1 : CFileSystem::OpenDir(path));
    }
    int TryLock(int fd, bool shared) override {
        return Fails(shared ? kLockShared : kLock, fd) ? -1 : CFileSystem::TryLock(fd, shared);
    }
    int CreateTemp(char* templ) override {
        return Opened(Fails(kCreate) ? -1 : CFileSystem::CreateTemp(templ));
    }
    int Chmod(int fd, mode_t mode) override {
        return Fails(kChmod, fd) ? -1 : CFileSystem::Chmod(fd, mode);
    }
    int Chown(int fd, CFileOwner uid, CFileGroup gid) override {
        return Fails(kChown, fd) ? -1 : CFileSystem::Chown(fd, uid, gid);
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        if (Fails(kWrite, fd))
            return -1;
        return CFileSystem::Write(fd, data, m_maxWrite && size > m_maxWrite ? m_maxWrite : size);
    }
    int Sync(int fd) override {
        return Fails(kSync, fd) ? -1 : CFileSystem::Sync(fd);
    }
    int Close(int fd) override {
        if (!Fails(kClose, fd))
            return CFileSystem::Close(fd);
        int err = errno;
        CFileSystem::Close(fd);
        errno = err;
        return -1;
    }
    int Rename(const char* from, const char* to) override {
        return Fails(kRename) ? -1 : CFileSystem::Rename(from, to);
    }
    int SyncDir(int dirFd) override {
        return Fails(kSyncDir, dirFd) ? -1 : CFileSystem::SyncDir(dirFd);
    }
    int Unlink(const char* path) override {
        return Fails(kUnlink) ? -1 : CFileSystem::Unlink(path);
    }
    int MakeDir(const char* path, mode_t mode) override {
        return Fails(kMakeDir) ? -1 : CFileSystem::MakeDir(path, mode);
    }
    int Stat(const char* path, struct stat* st) override {
        return Fails(kStat) ? -1 : CFileSystem::Stat(path, st);
    }
    int OpenWrite(const char* path) override {
        return Fails(kOpenWrite) ? -1 : CFileSystem::OpenWrite(path);
    }
    int CreateNew(const char* path) override {
        return Fails(kCreateNew) ? -1 : CFileSystem::CreateNew(path);
    }
    int Truncate(int fd, off_t size) override {
        return Fails(kTruncate) ? -1 : CFileSystem::Truncate(fd, size);
    }
    int DataSync(int fd) override {
        return Fails(kDataSync) ? -1 : CFileSystem::DataSync(fd);
    }
    int Exchange(const char* a, const char* b) override {
        return Fails(kExchange) ? -1 : CFileSystem::Exchange(a, b);
    }
    int ListDir(const char* path, void (*each)(const char* name, void* context), void* context) override {
        return Fails(kListDir) ? -1 : CFileSystem::ListDir(path, each, context);
    }

private:
    bool Fails(Step step, int fd = -1) {
        m_log.push_back({step, fd});
        if (++m_calls[step] != m_failAt[step])
            return false;
        errno = m_errnum[step];
        return true;
    }

    int Opened(int fd) {
        m_log.back().fd = fd;
        return fd;
    }

    std::vector<Call> m_log;
    int m_calls[kStepCount] = {};
    int m_failAt[kStepCount] = {};
    int m_errnum[kStepCount] = {};
    size_t m_maxWrite = 0;
    size_t m_maxRead = 0;
};
