// A file system that is the real one except where a test tells it to fail:
// the nth call of a chosen step fails with a chosen errno, as a full disk, a
// broken disk or a refused permission would make it fail. It also counts the
// calls of every step, and can cut writes short.
//
//   CFaultyFileSystem fs;
//   CStudents store(path, fs);
//   fs.FailAt(CFaultyFileSystem::kSync, ENOSPC);   // the next fsync fails
//   CStatus status = store.AddRecord("Ann", 20, "Math");
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "records/file_system.h"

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
        kStepCount
    };

    static const char* StepName(Step step) {
        static const char* const kNames[kStepCount] = {"create", "chmod",   "write",  "fsync", "close",
                                                       "rename", "syncdir", "unlink", "mkdir", "stat"};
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

    int Calls(Step step) const {
        return m_calls[step];
    }

    int CreateTemp(char* templ) override {
        return Fails(kCreate) ? -1 : CFileSystem::CreateTemp(templ);
    }
    int Chmod(int fd, mode_t mode) override {
        return Fails(kChmod) ? -1 : CFileSystem::Chmod(fd, mode);
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        if (Fails(kWrite))
            return -1;
        return CFileSystem::Write(fd, data, m_maxWrite && size > m_maxWrite ? m_maxWrite : size);
    }
    int Sync(int fd) override {
        return Fails(kSync) ? -1 : CFileSystem::Sync(fd);
    }
    int Close(int fd) override {
        if (!Fails(kClose))
            return CFileSystem::Close(fd);
        int err = errno;
        CFileSystem::Close(fd);
        errno = err;
        return -1;
    }
    int Rename(const char* from, const char* to) override {
        return Fails(kRename) ? -1 : CFileSystem::Rename(from, to);
    }
    int SyncDir(const char* dir) override {
        return Fails(kSyncDir) ? -1 : CFileSystem::SyncDir(dir);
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

private:
    bool Fails(Step step) {
        if (++m_calls[step] != m_failAt[step])
            return false;
        errno = m_errnum[step];
        return true;
    }

    int m_calls[kStepCount] = {};
    int m_failAt[kStepCount] = {};
    int m_errnum[kStepCount] = {};
    size_t m_maxWrite = 0;
};
