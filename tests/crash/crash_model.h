// What a power cut may leave on the disk, after any number of the calls of
// a crash log (the model of the ALICE study and of SQLite's crash tests):
//   - a file's 4096-byte blocks written since its last fsync or fdatasync
//     may each hold any version they had since then, and the file any size
//     it had since then;
//   - a change of names is atomic, but lasts only once its folder is
//     synced; until then any subset of a folder's pending changes may
//     survive, applied in their order.
// The states are bounded so that a test runs in seconds: every subset of
// the pending names (there are few), and every mix of block versions where
// there are at most kAllMixes of them, else a fixed sample (each version
// whole, each block alone in another version, and seeded random mixes).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "crash_log.h"

namespace crash {

inline constexpr size_t kBlockSize = 4096;

// One state a power cut may leave: the tree as folders of entries and the
// bytes of each file, and how it came about, for the report.
struct CState {
    CId root = -1;
    std::map<CId, std::map<std::string, CEntry>> folders;
    std::map<CId, std::string> files;
    std::string how;
};

class CCrashModel {
public:
    static constexpr size_t kAllMixes = 64;
    static constexpr size_t kSampledMixes = 24;
    static constexpr size_t kAllNameSets = 1024;

    explicit CCrashModel(const CSnapshot& start);

    // One more call made.
    void Apply(const COp& op);

    // The states a power cut now may leave, each built once.
    std::vector<CState> States() const;

private:
    struct CFile {
        std::vector<std::string> versions;  // the synced one first, then each since
    };
    struct CFolderNames {
        std::map<std::string, CEntry> synced;
        std::vector<const COp*> pending;
    };

    // The contents that the file may hold after a power cut.
    static std::vector<std::pair<std::string, std::string>> Contents(const CFile& file);
    void Meet(const CEntry& entry);

    CId m_root;
    std::map<CId, CFile> m_files;
    std::map<CId, CFolderNames> m_folders;
};

}  // namespace crash
