/*
 * Reads the tree under a root into the snapshot that the crash model starts from, and hands out
 * the ids by which files and folders are told apart. The constructor gives the root its id first,
 * then walks down recursively, keeping each file's whole bytes in memory.
 */
#include "crash_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace crash {

namespace {

uint64_t InodeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

CCrashLog::CCrashLog(const std::string& root) {
    m_start.root = IdOf(InodeOf(root), true);
    Take(root, m_start.root);
}

void CCrashLog::Take(const std::string& path, CId id) {
    std::map<std::string, CEntry>& entries = m_start.folders[id];
    for (const auto& item : std::filesystem::directory_iterator(path)) {
        const std::string name = item.path().filename().string();
        const std::string at = item.path().string();
        // Tested first, because is_directory() follows a link and would lead the walk to its
        // target.
        if (item.is_symlink()) {
            entries[name] = CEntry{-1, false, std::filesystem::read_symlink(at).string()};
            continue;
        }
        const CId child = IdOf(InodeOf(at), true);
        entries[name] = CEntry{child, item.is_directory(), {}};
        if (item.is_directory()) {
            Take(at, child);
        } else {
            m_start.files[child] = Contents(at);
        }
    }
}

CId CCrashLog::IdOf(uint64_t inode, bool made) {
    const auto found = m_ids.find(inode);
    // With `made`, a known inode gets a fresh id, which replaces the old one for later lookups.
    if (found != m_ids.end() && !made) {
        return found->second;
    }
    m_ids[inode] = m_next;
    return m_next++;
}

}  // namespace crash
