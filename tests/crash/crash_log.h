// What a run of saves did to the disk, call by call, in the terms of the
// crash model (crash_model.h): each write with its data and offset, each
// truncate and sync of a file, each change of names with the folder it
// was made in, and each folder sync. Files and folders are told apart by an
// id of the log's own, given when the log first meets them, so an inode
// number that the file system reuses for a new file is a new file here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace crash {

using CId = int;

// One entry of a folder: a file or folder by its id, or a symbolic link.
struct CEntry {
    CId id = -1;  // -1 for a link
    bool folder = false;
    std::string linkTarget;
    bool operator==(const CEntry&) const = default;
};

struct COp {
    enum class CKind {
        kWrite,     // `data` at `offset` in file `id`
        kTruncate,  // file `id` to `size`
        kSync,      // fsync or fdatasync of file `id`: its bytes and size are down
        kNames,     // in folder `id`, each of `names` now leads to its entry, or to none
        kSyncDir    // fsync of folder `id`: its names are down
    };
    CKind kind = CKind::kSync;
    CId id = -1;
    uint64_t offset = 0;
    std::string data;
    uint64_t size = 0;
    std::vector<std::pair<std::string, std::optional<CEntry>>> names;
    std::string what;  // for the report: "rename .students.bin.tmp-Ab12Cd students.bin"
};

// The tree under the root as a run found it, taken to be on the disk whole.
struct CSnapshot {
    CId root = -1;
    std::map<CId, std::map<std::string, CEntry>> folders;
    std::map<CId, std::string> files;
};

class CCrashLog {
public:
    // Takes the tree under `root` as it is now: every save logged after
    // this starts from it.
    explicit CCrashLog(const std::string& root);

    const CSnapshot& start() const {
        return m_start;
    }
    const std::vector<COp>& ops() const {
        return m_ops;
    }

    // ---- for the recording calls ----
    // The id of the file or folder at `inode`; a new one for a file or
    // folder just made (`made`), or one never met.
    CId IdOf(uint64_t inode, bool made = false);
    void Add(COp op) {
        m_ops.push_back(std::move(op));
    }
    // The file open at `fd`, as an open or a create told it; -1 when none did.
    void Opened(int fd, CId id) {
        m_fds[fd] = id;
    }
    void Closed(int fd) {
        m_fds.erase(fd);
    }
    CId FileAt(int fd) const {
        const auto found = m_fds.find(fd);
        return found == m_fds.end() ? -1 : found->second;
    }

private:
    void Take(const std::string& path, CId id);

    CSnapshot m_start;
    std::vector<COp> m_ops;
    std::map<uint64_t, CId> m_ids;
    std::map<int, CId> m_fds;
    CId m_next = 0;
};

}  // namespace crash
