// The system calls, the real ones except where a test tells one to fail:
// the nth call of a chosen step fails with a chosen code (an errno value
// here, a GetLastError code on Windows), as a full disk, a
// broken disk or a refused permission would make it fail. It also counts the
// calls of every step, logs them in order with the descriptor each concerns,
// and can cut reads and writes short. Every call of CFileCalls is one of the
// steps (file_call_steps.h), so every call can be failed.
//
//   CFaultyFileCalls fs;
//   CStudents store(path, fs);
//   fs.FailAt(CFaultyFileCalls::kSync, ENOSPC);   // the next fsync fails
//   COutcome status = store.AddRecord("Ann", 20, "Math");
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "file_call_steps.h"
#include "system/file_calls.h"

class CFaultyFileCalls : public CFileCalls {
public:
    enum Step {
#define STUDENTDB_STEP_ID(id, name) k##id,
        STUDENTDB_FILE_CALL_STEPS(STUDENTDB_STEP_ID)
#undef STUDENTDB_STEP_ID
        kStepCount
    };

    static const char* StepName(Step step) {
#define STUDENTDB_STEP_NAME(id, name) name,
        static const char* const kNames[kStepCount] = {STUDENTDB_FILE_CALL_STEPS(STUDENTDB_STEP_NAME)};
#undef STUDENTDB_STEP_NAME
        return kNames[step];
    }

    // The `nth` call of `step` from now on (1 = the next one), and the
    // `times` - 1 calls of it after that, fail with `errnum`; every other
    // call goes through. A failing close still closes the fd, as Linux does.
    void FailAt(Step step, int errnum, int nth = 1, int times = 1) {
        m_failAt[step] = m_calls[step] + nth;
        m_failUntil[step] = m_failAt[step] + times - 1;
        m_errnum[step] = errnum;
    }

    // The `nth` call from now on, of whichever step, fails with `errnum`;
    // called again, another call fails too. For a fuzzer, which picks calls
    // by number rather than by step.
    void FailCall(int nth, int errnum) {
        m_failCalls.push_back(m_callCount + nth);
        m_anyErrnum = errnum;
    }
    // No call fails from now on, of those FailAt or FailCall chose.
    void Disarm() {
        std::fill(std::begin(m_failAt), std::end(m_failAt), 0);
        std::fill(std::begin(m_failUntil), std::end(m_failUntil), 0);
        m_failCalls.clear();
    }
    // The syncs succeed without reaching the disk: for a fuzzer, which
    // cannot cut the power and runs thousands of saves a second.
    void SkipSyncs() {
        m_skipSyncs = true;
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
    // open; and whether it was made to fail.
    struct Call {
        Step step;
        int fd;
        bool failed = false;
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
        return Fails(kFstat, fd) ? Failure() : CFileCalls::Fstat(fd, info);
    }
    CStatus Read(int fd, void* data, size_t size, size_t* got) override {
        if (Fails(kRead, fd)) {
            *got = 0;
            return Failure();
        }
        return CFileCalls::Read(fd, data, m_maxRead && size > m_maxRead ? m_maxRead : size, got);
    }
    CStatus ReadLink(const char* path, char* target, size_t size, size_t* length) override {
        if (Fails(kReadLink)) {
            *length = 0;
            return Failure();
        }
        return CFileCalls::ReadLink(path, target, size, length);
    }
    CStatus MayWrite(const CFolder& in, const char* name) override {
        return Fails(kAccess) ? Failure() : CFileCalls::MayWrite(in, name);
    }
    CStatus OpenDir(const char* path, int* fd) override {
        return Opened(Fails(kOpenDir) ? Failed(fd) : CFileCalls::OpenDir(path, fd), fd);
    }
    CStatus TryLock(int fd, bool shared) override {
        const Step step = shared ? kLockShared : kLock;
        return Fails(step, fd) ? Failure() : CFileCalls::TryLock(fd, shared);
    }
    CStatus CreateTemp(const CFolder& in, char* templ, int* fd) override {
        return Opened(Fails(kCreate) ? Failed(fd) : CFileCalls::CreateTemp(in, templ, fd), fd);
    }
    CStatus Chmod(int fd, unsigned mode) override {
        return Fails(kChmod, fd) ? Failure() : CFileCalls::Chmod(fd, mode);
    }
    CStatus Chown(int fd, os::CUserId owner, os::CGroupId group) override {
        return Fails(kChown, fd) ? Failure() : CFileCalls::Chown(fd, owner, group);
    }
    CStatus Write(int fd, const void* data, size_t size, size_t* written) override {
        if (Fails(kWrite, fd)) {
            *written = 0;
            return Failure();
        }
        return CFileCalls::Write(fd, data, m_maxWrite && size > m_maxWrite ? m_maxWrite : size, written);
    }
    CStatus Sync(int fd) override {
        return Fails(kSync, fd) ? Failure() : m_skipSyncs ? CStatus::Ok() : CFileCalls::Sync(fd);
    }
    CStatus Close(int fd) override {
        if (!Fails(kClose, fd)) {
            return CFileCalls::Close(fd);
        }
        (void)CFileCalls::Close(fd);
        return Failure();
    }
    CStatus Rename(const CFolder& in, const char* from, const char* to) override {
        return Fails(kRename) ? Failure() : CFileCalls::Rename(in, from, to);
    }
    CStatus SyncDir(int dirFd) override {
        return Fails(kSyncDir, dirFd) ? Failure() : m_skipSyncs ? CStatus::Ok() : CFileCalls::SyncDir(dirFd);
    }
    CStatus Unlink(const CFolder& in, const char* name) override {
        return Fails(kUnlink) ? Failure() : CFileCalls::Unlink(in, name);
    }
    CStatus MakeDir(const char* path, unsigned mode) override {
        return Fails(kMakeDir) ? Failure() : CFileCalls::MakeDir(path, mode);
    }
    CStatus Stat(const char* path, CFileInfo* info) override {
        return Fails(kStat) ? Failure() : CFileCalls::Stat(path, info);
    }
    CStatus OpenWrite(const CFolder& in, const char* name, int* fd) override {
        return Fails(kOpenWrite) ? Failed(fd) : CFileCalls::OpenWrite(in, name, fd);
    }
    CStatus CreateNew(const CFolder& in, const char* name, int* fd) override {
        return Fails(kCreateNew) ? Failed(fd) : CFileCalls::CreateNew(in, name, fd);
    }
    CStatus Truncate(int fd, uint64_t size) override {
        return Fails(kTruncate) ? Failure() : CFileCalls::Truncate(fd, size);
    }
    CStatus DataSync(int fd) override {
        return Fails(kDataSync, fd) ? Failure() : m_skipSyncs ? CStatus::Ok() : CFileCalls::DataSync(fd);
    }
    CStatus Exchange(const CFolder& in, const char* a, const char* b) override {
        return Fails(kExchange) ? Failure() : CFileCalls::Exchange(in, a, b);
    }
    CStatus ListDir(const CFolder& in, void (*each)(const char* name, void* context),
                    void* context) override {
        return Fails(kListDir) ? Failure() : CFileCalls::ListDir(in, each, context);
    }
    // A close that fails has closed all the same, as on Linux, and one
    // that only read has nothing to tell: the caller never learns of it.
    void CloseReadOnly(int fd) override {
        (void)Fails(kCloseReadOnly, fd);
        CFileCalls::CloseReadOnly(fd);
    }
    CStatus Seek(int fd, uint64_t offset) override {
        return Fails(kSeek, fd) ? Failure() : CFileCalls::Seek(fd, offset);
    }
    CStatus OpenToLock(const CFolder& in, const char* name, int* fd) override {
        return Opened(Fails(kOpenToLock) ? Failed(fd) : CFileCalls::OpenToLock(in, name, fd), fd);
    }
    CStatus OpenLockFile(const char* path, int* fd) override {
        return Opened(Fails(kOpenLockFile) ? Failed(fd) : CFileCalls::OpenLockFile(path, fd), fd);
    }
    CStatus IsSameFile(int fd, const CFolder& in, const char* name, bool* same) override {
        if (Fails(kIsSameFile, fd)) {
            *same = false;
            return Failure();
        }
        return CFileCalls::IsSameFile(fd, in, name, same);
    }
    CStatus LinkStat(const CFolder& in, const char* name, CFileInfo* info) override {
        return Fails(kLinkStat) ? Failure() : CFileCalls::LinkStat(in, name, info);
    }

private:
    bool Fails(Step step, int fd = -1) {
        ++m_callCount;
        const int nth = ++m_calls[step];
        const bool byStep = nth >= m_failAt[step] && nth <= m_failUntil[step];
        const bool byCall =
            std::find(m_failCalls.begin(), m_failCalls.end(), m_callCount) != m_failCalls.end();
        m_failingErrnum = byStep ? m_errnum[step] : m_anyErrnum;
        m_log.push_back({step, fd, byStep || byCall});
        return byStep || byCall;
    }
    CStatus Failure() const {
        return CStatus::SystemError(m_failingErrnum);
    }
    // A failed open: no descriptor.
    CStatus Failed(int* fd) const {
        *fd = -1;
        return Failure();
    }
    CStatus Opened(const CStatus& status, const int* fd) {
        m_log.back().fd = status.ok() ? *fd : -1;
        return status;
    }

    std::vector<Call> m_log;
    int m_failingErrnum = 0;  // of the call under way, when it fails
    int m_callCount = 0;
    std::vector<int> m_failCalls;  // by their number in m_callCount
    int m_anyErrnum = 0;
    bool m_skipSyncs = false;
    int m_calls[kStepCount] = {};
    int m_failAt[kStepCount] = {};
    int m_failUntil[kStepCount] = {};
    int m_errnum[kStepCount] = {};
    size_t m_maxWrite = 0;
    size_t m_maxRead = 0;
};
