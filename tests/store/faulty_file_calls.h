// The system calls, the real ones except where a test tells one to fail:
// the nth call of a chosen step fails with a chosen code (an errno value
// here, a GetLastError code on Windows), as a full disk, a
// broken disk or a refused permission would make it fail. It also counts the
// calls of every step, logs them in order with the descriptor each concerns,
// and can cut reads and writes short.
//
//   CFaultyFileCalls fs;
//   CStudents store(path, fs);
//   fs.FailAt(CFaultyFileCalls::kSync, ENOSPC);   // the next fsync fails
//   CStatus status = store.AddRecord("Ann", 20, "Math");
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

#include "system/file_calls.h"

class CFaultyFileCalls : public CFileCalls {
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

    CStatus OpenRead(const char* path, int* fd) override {
        return Opened(Fails(kOpenRead) ? Failed(fd) : CFileCalls::OpenRead(path, fd), fd);
    }
    // The read of the locked file opens it as a second descriptor of the
    // lock's own, which counts as the open of the file to read it.
    CStatus Duplicate(int fd, int* copy) override {
        return Opened(Fails(kOpenRead) ? Failed(copy) : CFileCalls::Duplicate(fd, copy), copy);
    }
    CStatus Fstat(int fd, CFileInfo* info) override {
        return Fails(kFstat, fd) ? Failure(kFstat) : CFileCalls::Fstat(fd, info);
    }
    CStatus Read(int fd, void* data, size_t size, size_t* got) override {
        if (Fails(kRead, fd)) {
            *got = 0;
            return Failure(kRead);
        }
        return CFileCalls::Read(fd, data, m_maxRead && size > m_maxRead ? m_maxRead : size, got);
    }
    CStatus ReadLink(const char* path, char* target, size_t size, size_t* length) override {
        if (Fails(kReadLink)) {
            *length = 0;
            return Failure(kReadLink);
        }
        return CFileCalls::ReadLink(path, target, size, length);
    }
    CStatus MayWrite(const CFolder& in, const char* name) override {
        return Fails(kAccess) ? Failure(kAccess) : CFileCalls::MayWrite(in, name);
    }
    CStatus OpenDir(const char* path, int* fd) override {
        return Opened(Fails(kOpenDir) ? Failed(fd) : CFileCalls::OpenDir(path, fd), fd);
    }
    CStatus TryLock(int fd, bool shared) override {
        const Step step = shared ? kLockShared : kLock;
        return Fails(step, fd) ? Failure(step) : CFileCalls::TryLock(fd, shared);
    }
    CStatus CreateTemp(const CFolder& in, char* templ, int* fd) override {
        return Opened(Fails(kCreate) ? Failed(fd) : CFileCalls::CreateTemp(in, templ, fd), fd);
    }
    CStatus Chmod(int fd, unsigned mode) override {
        return Fails(kChmod, fd) ? Failure(kChmod) : CFileCalls::Chmod(fd, mode);
    }
    CStatus Chown(int fd, os::CUserId owner, os::CGroupId group) override {
        return Fails(kChown, fd) ? Failure(kChown) : CFileCalls::Chown(fd, owner, group);
    }
    CStatus Write(int fd, const void* data, size_t size, size_t* written) override {
        if (Fails(kWrite, fd)) {
            *written = 0;
            return Failure(kWrite);
        }
        return CFileCalls::Write(fd, data, m_maxWrite && size > m_maxWrite ? m_maxWrite : size, written);
    }
    CStatus Sync(int fd) override {
        return Fails(kSync, fd) ? Failure(kSync) : CFileCalls::Sync(fd);
    }
    CStatus Close(int fd) override {
        if (!Fails(kClose, fd)) {
            return CFileCalls::Close(fd);
        }
        (void)CFileCalls::Close(fd);
        return Failure(kClose);
    }
    CStatus Rename(const CFolder& in, const char* from, const char* to) override {
        return Fails(kRename) ? Failure(kRename) : CFileCalls::Rename(in, from, to);
    }
    CStatus SyncDir(int dirFd) override {
        return Fails(kSyncDir, dirFd) ? Failure(kSyncDir) : CFileCalls::SyncDir(dirFd);
    }
    CStatus Unlink(const CFolder& in, const char* name) override {
        return Fails(kUnlink) ? Failure(kUnlink) : CFileCalls::Unlink(in, name);
    }
    CStatus MakeDir(const char* path, unsigned mode) override {
        return Fails(kMakeDir) ? Failure(kMakeDir) : CFileCalls::MakeDir(path, mode);
    }
    CStatus Stat(const char* path, CFileInfo* info) override {
        return Fails(kStat) ? Failure(kStat) : CFileCalls::Stat(path, info);
    }
    CStatus OpenWrite(const CFolder& in, const char* name, int* fd) override {
        return Fails(kOpenWrite) ? Failed(fd) : CFileCalls::OpenWrite(in, name, fd);
    }
    CStatus CreateNew(const CFolder& in, const char* name, int* fd) override {
        return Fails(kCreateNew) ? Failed(fd) : CFileCalls::CreateNew(in, name, fd);
    }
    CStatus Truncate(int fd, uint64_t size) override {
        return Fails(kTruncate) ? Failure(kTruncate) : CFileCalls::Truncate(fd, size);
    }
    CStatus DataSync(int fd) override {
        return Fails(kDataSync) ? Failure(kDataSync) : CFileCalls::DataSync(fd);
    }
    CStatus Exchange(const CFolder& in, const char* a, const char* b) override {
        return Fails(kExchange) ? Failure(kExchange) : CFileCalls::Exchange(in, a, b);
    }
    CStatus ListDir(const CFolder& in, void (*each)(const char* name, void* context),
                    void* context) override {
        return Fails(kListDir) ? Failure(kListDir) : CFileCalls::ListDir(in, each, context);
    }

private:
    bool Fails(Step step, int fd = -1) {
        m_log.push_back({step, fd});
        m_failing = step;
        return ++m_calls[step] == m_failAt[step];
    }
    CStatus Failure(Step step) const {
        return CStatus::SystemError(m_errnum[step]);
    }
    // A failed open: no descriptor.
    CStatus Failed(int* fd) const {
        *fd = -1;
        return Failure(m_failing);
    }
    CStatus Opened(const CStatus& status, const int* fd) {
        m_log.back().fd = status.ok() ? *fd : -1;
        return status;
    }

    std::vector<Call> m_log;
    Step m_failing = kCreate;  // the step of the call under way
    int m_calls[kStepCount] = {};
    int m_failAt[kStepCount] = {};
    int m_errnum[kStepCount] = {};
    size_t m_maxWrite = 0;
    size_t m_maxRead = 0;
};
