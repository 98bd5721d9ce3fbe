/*
 * Replays logged file calls and lists the trees a power cut could leave at that point. Apply()
 * keeps each file's full bytes as last synced and after each write or truncate since, and each
 * folder's synced names and pending changes. States() picks which pending changes survive, then
 * crosses each resulting tree with what Contents() finds possible for the files still named in it.
 * Ops must be applied in logged order and stay in place in memory while they are pending.
 */
#include "crash_model.h"

#include <algorithm>
#include <random>
#include <set>

namespace crash {

namespace {

using CNames = std::map<std::string, CEntry>;

void ApplyNames(const COp& op, CNames* names) {
    for (const auto& [name, entry] : op.names) {
        if (entry) {
            (*names)[name] = *entry;
        } else {
            names->erase(name);
        }
    }
}

// The files and folders reachable from `folder` by name, each once.
void Walk(const std::map<CId, CNames>& folders, CId folder, std::set<CId>* files) {
    const auto found = folders.find(folder);
    if (found == folders.end()) {
        return;
    }
    for (const auto& [name, entry] : found->second) {
        // A folder is walked through but not put in the set; a link, with id -1, is passed over. A
        // file with two names goes in once, so both names get the same bytes in a state.
        if (entry.folder) {
            Walk(folders, entry.id, files);
        } else if (entry.id >= 0) {
            files->insert(entry.id);
        }
    }
}

// Counts through every choice of `radix[i]` values, as an odometer: false
// once every one was given.
bool Next(std::vector<size_t>* choice, const std::vector<size_t>& radix) {
    // With radix {2, 3} the choices run 00, 10, 01, 11, 02, 12 and then wrap to 00 with false. An
    // empty choice gives false at once, so a do-while over it still runs its body one time.
    for (size_t i = 0; i < choice->size(); ++i) {
        if (++(*choice)[i] < radix[i]) {
            return true;
        }
        (*choice)[i] = 0;
    }
    return false;
}

}  // namespace

CCrashModel::CCrashModel(const CSnapshot& start) : m_root(start.root) {
    for (const auto& [id, names] : start.folders) {
        m_folders[id].synced = names;
    }
    for (const auto& [id, bytes] : start.files) {
        m_files[id].versions = {bytes};
    }
}

void CCrashModel::Meet(const CEntry& entry) {
    if (entry.id < 0) {
        return;
    }
    if (entry.folder) {
        m_folders.try_emplace(entry.id);
    } else if (m_files.find(entry.id) == m_files.end()) {
        m_files[entry.id].versions = {std::string()};  // just made: empty, and so on the disk
    }
}

void CCrashModel::Apply(const COp& op) {
    switch (op.kind) {
    case COp::CKind::kWrite: {
        CFile& file = m_files[op.id];
        std::string bytes = file.versions.empty() ? std::string() : file.versions.back();
        // A write beyond the end fills the gap with zeros: 3 bytes at offset 12 of a 10-byte file
        // give 15 bytes, with 10 and 11 zero.
        if (bytes.size() < op.offset + op.data.size()) {
            bytes.resize(op.offset + op.data.size(), '\0');
        }
        bytes.replace(op.offset, op.data.size(), op.data);
        file.versions.push_back(std::move(bytes));
        break;
    }
    case COp::CKind::kTruncate: {
        CFile& file = m_files[op.id];
        std::string bytes = file.versions.empty() ? std::string() : file.versions.back();
        bytes.resize(op.size, '\0');
        file.versions.push_back(std::move(bytes));
        break;
    }
    case COp::CKind::kSync: {
        CFile& file = m_files[op.id];
        if (!file.versions.empty()) {
            file.versions.erase(file.versions.begin(), file.versions.end() - 1);
        }
        break;
    }
    case COp::CKind::kNames:
        for (const auto& [name, entry] : op.names) {
            // Done when the name is made, not when its folder is synced: without the empty first
            // version, the first write to a new file would stand at index 0 and count as synced.
            if (entry) {
                Meet(*entry);
            }
        }
        m_folders[op.id].pending.push_back(&op);
        break;
    case COp::CKind::kSyncDir: {
        CFolderNames& folder = m_folders[op.id];
        for (const COp* pending : folder.pending) {
            ApplyNames(*pending, &folder.synced);
        }
        folder.pending.clear();
        break;
    }
    }
}

std::vector<std::pair<std::string, std::string>> CCrashModel::Contents(const CFile& file) {
    const std::vector<std::string>& v = file.versions;
    if (v.size() <= 1) {
        return {{v.empty() ? std::string() : v.front(), std::string()}};
    }
    std::vector<size_t> sizes;
    size_t longest = 0;
    for (const std::string& bytes : v) {
        if (std::find(sizes.begin(), sizes.end(), bytes.size()) == sizes.end()) {
            sizes.push_back(bytes.size());
        }
        longest = std::max(longest, bytes.size());
    }
    const auto slice = [&v](size_t version, size_t block) {
        const std::string& bytes = v[version];
        std::string part =
            block * kBlockSize < bytes.size() ? bytes.substr(block * kBlockSize, kBlockSize) : "";
        // Padded so that a version ending inside or before this block compares as zeros there,
        // which is also what it gives when picked with a longer size.
        part.resize(kBlockSize, '\0');
        return part;
    };
    // Per block, the versions that differ in it, by their index in `v`.
    const size_t blocks = (longest + kBlockSize - 1) / kBlockSize;
    // and for each version, which of those its block is.
    std::vector<std::vector<size_t>> distinct(blocks);
    std::vector<std::vector<size_t>> sameAs(blocks);
    size_t mixes = sizes.size();
    for (size_t b = 0; b < blocks; ++b) {
        std::vector<std::string> seen;
        for (size_t i = 0; i < v.size(); ++i) {
            std::string part = slice(i, b);
            const auto at = std::find(seen.begin(), seen.end(), part);
            // For a new part this is seen.size(), the place it takes in distinct[b] just below.
            sameAs[b].push_back(static_cast<size_t>(at - seen.begin()));
            if (at == seen.end()) {
                seen.push_back(std::move(part));
                distinct[b].push_back(i);
            }
        }
        mixes *= distinct[b].size();
    }

    std::vector<std::pair<std::string, std::string>> contents;
    std::set<std::string> made;
    // `pick[b]` indexes distinct[b].
    const auto add = [&](size_t size, const std::vector<size_t>& pick) {
        std::string bytes;
        std::string how = "size " + std::to_string(size) + ", blocks of versions";
        for (size_t b = 0; b * kBlockSize < size; ++b) {
            bytes += slice(distinct[b][pick[b]], b);
            how += " " + std::to_string(distinct[b][pick[b]]);
        }
        // The blocks are whole until here: size 5000 takes two, 8192 bytes, and is cut back. Mixes
        // that differ only beyond the size become equal and are kept once.
        bytes.resize(size);
        if (made.insert(bytes).second) {
            contents.emplace_back(std::move(bytes), how + " (0 is the synced one)");
        }
    };
    std::vector<size_t> radix;
    for (const auto& each : distinct) {
        radix.push_back(each.size());
    }
    if (mixes <= kAllMixes) {
        for (const size_t size : sizes) {
            std::vector<size_t> pick(blocks, 0);
            do {
                add(size, pick);
            } while (Next(&pick, radix));
        }
        return contents;
    }
    // Each version whole; each block alone in another version than the
    // others, the oldest or the newest; then seeded random mixes.
    const auto whole = [&](size_t version) {
        std::vector<size_t> pick(blocks);
        for (size_t b = 0; b < blocks; ++b) {
            // Goes from a version to its place in distinct[b]: when a block reads A, B, A over
            // three versions, distinct[b] is {0, 1} and version 2 picks place 0.
            pick[b] = sameAs[b][version];
        }
        return pick;
    };
    for (size_t i = 0; i < v.size(); ++i) {
        add(v[i].size(), whole(i));
    }
    for (const size_t size : sizes) {
        for (const size_t base : {size_t{0}, v.size() - 1}) {
            for (size_t b = 0; b < blocks; ++b) {
                for (size_t d = 0; d < distinct[b].size(); ++d) {
                    std::vector<size_t> pick = whole(base);
                    pick[b] = d;
                    add(size, pick);
                }
            }
        }
    }
    // The fixed seed makes each run draw the same mixes, so a failing state comes back. A draw
    // that was already made adds nothing, so kSampledMixes is an upper limit.
    std::mt19937 random(20140606);
    for (size_t n = 0; n < kSampledMixes; ++n) {
        std::vector<size_t> pick(blocks);
        for (size_t b = 0; b < blocks; ++b) {
            pick[b] = random() % radix[b];
        }
        add(sizes[random() % sizes.size()], pick);
    }
    return contents;
}

std::vector<CState> CCrashModel::States() const {
    // Which of each folder's pending changes survive, as one bit each.
    std::vector<CId> pendingIn;
    std::vector<size_t> radix;
    size_t nameSets = 1;
    for (const auto& [id, folder] : m_folders) {
        if (!folder.pending.empty()) {
            pendingIn.push_back(id);
            // One bit per change: 3 pending changes give 8 values, and with 2 more in another
            // folder there are 8 * 4 = 32 sets.
            radix.push_back(size_t{1} << folder.pending.size());
            nameSets *= radix.back();
        }
    }
    std::vector<std::vector<size_t>> sets;
    if (nameSets <= kAllNameSets) {
        std::vector<size_t> pick(pendingIn.size(), 0);
        do {
            sets.push_back(pick);
        } while (Next(&pick, radix));
    } else {
        std::mt19937 random(20140606);
        // Too many to try them all, so the two extremes come first: nothing kept, then everything
        // kept, as r - 1 has all of a folder's bits set. Random sets fill the rest.
        sets.emplace_back(pendingIn.size(), 0);
        std::vector<size_t> all;
        for (const size_t r : radix) {
            all.push_back(r - 1);
        }
        sets.push_back(all);
        while (sets.size() < kAllNameSets) {
            std::vector<size_t> pick;
            for (const size_t r : radix) {
                pick.push_back(random() % r);
            }
            sets.push_back(pick);
        }
    }

    std::vector<CState> states;
    for (const std::vector<size_t>& set : sets) {
        CState base;
        base.root = m_root;
        for (const auto& [id, folder] : m_folders) {
            base.folders[id] = folder.synced;
        }
        for (size_t f = 0; f < pendingIn.size(); ++f) {
            const CFolderNames& folder = m_folders.at(pendingIn[f]);
            CNames& names = base.folders[pendingIn[f]];
            for (size_t i = 0; i < folder.pending.size(); ++i) {
                // Value 5, binary 101, keeps changes 0 and 2 and loses 1. The kept ones are
                // applied in logged order, since a later change may replace or erase a name that
                // an earlier one set.
                const bool kept = (set[f] >> i & 1) != 0;
                if (kept) {
                    ApplyNames(*folder.pending[i], &names);
                }
                base.how += std::string(kept ? "kept: " : "lost: ") + folder.pending[i]->what + "; ";
            }
        }
        // Found after the names are settled: a file whose name was lost can't be read, and its
        // contents would only multiply states with the same tree.
        std::set<CId> reachable;
        Walk(base.folders, m_root, &reachable);
        std::vector<CState> mixed = {base};
        for (const CId id : reachable) {
            const auto found = m_files.find(id);
            const auto contents = found == m_files.end()
                                      ? std::vector<std::pair<std::string, std::string>>{{"", ""}}
                                      : Contents(found->second);
            // Crosses the states so far with this file's contents: files with 3 and 2 contents
            // turn one base into 3, then 6 states.
            std::vector<CState> next;
            for (const CState& state : mixed) {
                for (const auto& [bytes, how] : contents) {
                    CState one = state;
                    one.files[id] = bytes;
                    if (!how.empty()) {
                        one.how += "file " + std::to_string(id) + ": " + how + "; ";
                    }
                    next.push_back(std::move(one));
                }
            }
            mixed = std::move(next);
        }
        for (CState& state : mixed) {
            states.push_back(std::move(state));
        }
    }
    return states;
}

}  // namespace crash
