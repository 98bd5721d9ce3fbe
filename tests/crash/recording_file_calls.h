// The real system calls, each one that changes the disk logged in a
// CCrashLog as it is made. For the crash test's own checks it can also
// make one kind of sync do nothing while it still says it worked (a model
// that misses that must be blind), fail the folder sync right after a swap,
// or stand for a copy killed right after a swap: from then on it makes no
// change at all, as a dead process makes none.
#pragma once

#include "crash_log.h"
#include "system/file_calls.h"

namespace crash {

class CRecordingFileCalls : public CFileCalls {
public:
    enum class CSkip {
        kNothing,
        kTempFileSync,   // the fsync of the temporary file
        kSpareDataSync,  // the fdatasync of the spare
        kFolderSync      // every fsync of a folder
    };

    explicit CRecordingFileCalls(CCrashLog& log, CSkip skip = CSkip::kNothing) : m_log(log), m_skip(skip) {}

    // The folder sync that follows the next swap or rename fails with EIO,
    // unmade.
    void FailSyncAfterSwap() {
        m_failSyncAfterSwap = true;
    }
    // Every write takes at most `bytes` bytes, as a write may.
    void LimitWrites(size_t bytes) {
        m_maxWrite = bytes;
    }
    // The copy dies right after its next swap of two names.
    void DieAfterSwap() {
        m_dieAfterSwap = true;
    }

    CStatus CreateTemp(const CFolder& in, char* templ, int* fd) override;
    CStatus CreateNew(const CFolder& in, const char* name, int* fd) override;
    CStatus OpenWrite(const CFolder& in, const char* name, int* fd) override;
    CStatus Write(int fd, const void* data, size_t size, size_t* written) override;
    CStatus Truncate(int fd, uint64_t size) override;
    CStatus Sync(int fd) override;
    CStatus DataSync(int fd) override;
    CStatus Close(int fd) override;
    void CloseReadOnly(int fd) override;
    CStatus Rename(const CFolder& in, const char* from, const char* to) override;
    CStatus Exchange(const CFolder& in, const char* a, const char* b) override;
    CStatus Unlink(const CFolder& in, const char* name) override;
    CStatus MakeDir(const char* path, unsigned mode) override;
    CStatus SyncDir(int dirFd) override;
    CStatus Chmod(int fd, unsigned mode) override;
    CStatus Chown(int fd, os::CUserId owner, os::CGroupId group) override;

private:
    CStatus Created(const CFolder& in, const char* name, const CStatus& made, int fd, const char* what);
    CStatus FileSynced(int fd, const CStatus& synced);
    // The id and the name in it of the folder that `name` in `in` is named in.
    CId FolderOf(const CFolder& in, const char* name, std::string* last);
    CId NamedId(const CFolder& in, const char* name);
    void Names(CId folder, std::vector<std::pair<std::string, std::optional<CEntry>>> names,
               std::string what);
    bool Dead() const {
        return m_dead;
    }

    CCrashLog& m_log;
    CSkip m_skip;
    bool m_failSyncAfterSwap = false;
    bool m_dieAfterSwap = false;
    bool m_swapped = false;  // a swap or a rename since the last folder sync
    bool m_dead = false;
    size_t m_maxWrite = 0;
};

}  // namespace crash
