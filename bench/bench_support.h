// Helpers shared by the benchmarks: a temporary folder, a file system that
// skips the syncs, and student files of a chosen size.
#pragma once

#include <fcntl.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/students.h"
#include "system/file_system.h"

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at
// the end of the benchmark. Point TMPDIR at another disk to time its syncs.
class CBenchDir {
public:
    CBenchDir() {
        const char* base = getenv("TMPDIR");
        std::string templ = std::string(base && base[0] ? base : "/tmp") + "/studentdb_bench.XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            m_path = buf.data();
    }
    ~CBenchDir() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    CBenchDir(const CBenchDir&) = delete;
    CBenchDir& operator=(const CBenchDir&) = delete;

    bool ok() const {
        return !m_path.empty();
    }
    const std::string& path() const {
        return m_path;
    }
    std::string operator/(const std::string& name) const {
        return m_path + "/" + name;
    }

private:
    std::string m_path;
};

// The real system calls without their flushes (fsync, fdatasync, and the
// folder's): a save then costs only the program's own work and the file
// system's bookkeeping, not the wait for the disk.
class CNoSyncFileCalls : public CFileCalls {
public:
    CStatus Sync(int) override {
        return CStatus::Ok();
    }
    CStatus DataSync(int) override {
        return CStatus::Ok();
    }
    CStatus SyncDir(int) override {
        return CStatus::Ok();
    }
};

inline CNoSyncFileCalls& NoSyncFileCalls() {
    static CNoSyncFileCalls calls;
    return calls;
}

// One descriptor on /dev/null for the whole run, where the console's output
// goes between and during the benchmarks; -1 when it cannot be opened.
inline int NullFd() {
    static const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

// How long the texts of the generated records are.
enum class EFieldLength {
    kTypical,
    kFull
};

// Fills `store` with `count` records through the store's own operations, so
// the file it saves to holds them too. Returns false when a save fails.
inline bool FillStore(CStudents& store, int16_t count, EFieldLength length = EFieldLength::kTypical) {
    for (int16_t i = 0; i < count; ++i) {
        std::string name = "Student" + std::to_string(100 + i);
        std::string dept = "Physics";
        if (length == EFieldLength::kFull) {
            name.resize(63, 'n');
            dept.resize(63, 'd');
        }
        if (!store.AddRecord(name.c_str(), int16_t(18 + i % 10), dept.c_str()).ok())
            return false;
    }
    return true;
}
