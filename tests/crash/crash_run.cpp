#include "crash_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "crash_model.h"
#include "faulty_file_calls.h"

namespace crash {

namespace {

constexpr size_t kRecord = sizeof(CStudent);

// The whole records of a file's bytes: the table a reader takes from them.
std::string WholeRecords(const std::string& bytes) {
    return bytes.substr(0, bytes.size() - bytes.size() % kRecord);
}

std::string Records(const std::string& table) {
    return std::to_string(table.size() / kRecord) + " records";
}

// The state as text, one line per name, for telling two states apart.
void Key(const CState& state, CId folder, const std::string& at, std::string* key) {
    const auto found = state.folders.find(folder);
    if (found == state.folders.end()) {
        return;
    }
    for (const auto& [name, entry] : found->second) {
        const std::string path = at + "/" + name;
        if (entry.id < 0) {
            *key += path + " -> " + entry.linkTarget + "\n";
        } else if (entry.folder) {
            *key += path + "/\n";
            Key(state, entry.id, path, key);
        } else {
            const auto bytes = state.files.find(entry.id);
            const std::string& data = bytes == state.files.end() ? std::string() : bytes->second;
            *key +=
                path + " " + std::to_string(entry.id) + " " + std::to_string(data.size()) + ":" + data + "\n";
        }
    }
}

bool Build(const CState& state, CId folder, const std::string& at, std::map<CId, std::string>* built) {
    const auto found = state.folders.find(folder);
    if (found == state.folders.end()) {
        return true;
    }
    for (const auto& [name, entry] : found->second) {
        const std::string path = at + "/" + name;
        if (entry.id < 0) {
            if (symlink(entry.linkTarget.c_str(), path.c_str()) != 0) {
                return false;
            }
        } else if (entry.folder) {
            if (mkdir(path.c_str(), 0700) != 0 || !Build(state, entry.id, path, built)) {
                return false;
            }
        } else if (const auto first = built->find(entry.id); first != built->end()) {
            if (link(first->second.c_str(), path.c_str()) != 0) {
                return false;
            }
        } else {
            const auto bytes = state.files.find(entry.id);
            WriteFile(path, bytes == state.files.end() ? std::string() : bytes->second);
            if (chmod(path.c_str(), 0600) != 0) {
                return false;
            }
            (*built)[entry.id] = path;
        }
    }
    return true;
}

// What a folder built from a state gave.
struct CLoaded {
    std::optional<std::string> table;  // none when it would not load
    std::string problem;               // why not, or what the next change did wrong
};

const std::string kAfterCrash = Record("After the power cut", 30, "Recovery");

// Loads the student file at `file` in a built folder, and makes one more
// change to it, which must keep every record and leave nothing beside it.
CLoaded LoadAndChange(const std::string& file) {
    // The checks' own changes need not reach the disk: only what they leave
    // in the folder is looked at, and a real flush for each of thousands of
    // folders would cost the test its seconds.
    CFaultyFileCalls calls;
    calls.SkipSyncs();
    CLoaded loaded;
    std::string expected;
    {
        CStudents store(file.c_str(), calls);
        store.ReadRecords();
        if (!store.LastReadStatus().ok()) {
            loaded.problem = std::string("unreadable: ") + store.LastReadStatus().Reason();
            return loaded;
        }
        loaded.table = TableBytes(store);
        // An add, or on a full table an edit of its last record.
        const int16_t last = static_cast<int16_t>(store.m_nMaxStudents - 1);
        const COutcome changed = store.m_nMaxStudents < CStudents::kCapacity
                                     ? store.AddRecord("After the power cut", 30, "Recovery")
                                     : store.EditRecord(last, "After the power cut", 30, "Recovery");
        if (!changed.ok()) {
            loaded.problem = std::string("the next change failed: ") + changed.Reason();
            return loaded;
        }
        expected = loaded.table->size() < CStudents::kCapacity * kRecord
                       ? *loaded.table + kAfterCrash
                       : loaded.table->substr(0, loaded.table->size() - kRecord) + kAfterCrash;
    }
    CStudents again(file.c_str(), calls);
    again.ReadRecords();
    if (TableBytes(again) != expected) {
        loaded.problem = "the next change lost records: " + Records(TableBytes(again)) + " after it";
        return loaded;
    }
    const std::string folder = std::filesystem::canonical(file).parent_path().string();
    for (const std::string& left : HiddenNames(folder)) {
        loaded.problem += "the next change left " + left + " beside the file; ";
    }
    return loaded;
}

}  // namespace

bool CReport::Has(const std::string& kind) const {
    return std::any_of(failures.begin(), failures.end(), [&](const CFailure& f) { return f.kind == kind; });
}

std::string CReport::Describe(size_t most) const {
    std::string text = std::to_string(failures.size()) + " failing states of " + std::to_string(states) +
                       " (" + std::to_string(points) + " crash points, " + std::to_string(folders) +
                       " folders)\n";
    for (size_t i = 0; i < failures.size() && i < most; ++i) {
        text += "  " + failures[i].kind + " after call " + std::to_string(failures[i].point) + ": " +
                failures[i].detail + "\n";
    }
    return text;
}

CCrashRun::CCrashRun(std::string file) : m_file(std::move(file)) {}

void CCrashRun::Start() {
    m_log.emplace(root());
    m_start = TableNow();
}

CRecordingFileCalls& CCrashRun::Copy(CRecordingFileCalls::CSkip skip) {
    m_copies.push_back(std::make_unique<CRecordingFileCalls>(*m_log, skip));
    return *m_copies.back();
}

std::string CCrashRun::TableNow() const {
    return WholeRecords(ReadFile(path()));
}

// What `change` makes of the table the file holds now: the same change on
// a copy of the file, which a save that fails leaves nowhere else to see.
std::string CCrashRun::Intended(const std::function<COutcome(CStudents&)>& change) const {
    CTempDir aside;
    const std::string copy = aside / "students.bin";
    WriteFile(copy, ReadFile(path()));
    // The checks' own changes need not reach the disk: only what they leave
    // in the folder is looked at, and a real flush for each of thousands of
    // folders would cost the test its seconds.
    CFaultyFileCalls calls;
    calls.SkipSyncs();
    CStudents store(copy.c_str(), calls);
    store.ReadRecords();
    EXPECT_TRUE(change(store).ok());
    return TableBytes(store);
}

void CCrashRun::Save(const std::string& what, CStudents& store,
                     const std::function<COutcome(CStudents&)>& change, CEnd end) {
    CSave save{what, m_log->ops().size(), 0, 0, end, TableNow(), Intended(change)};
    const COutcome status = change(store);
    save.end = m_log->ops().size();
    if (end != CEnd::kNotSaved) {
        EXPECT_EQ(Records(TableNow()), Records(save.after)) << what;
        EXPECT_TRUE(TableNow() == save.after) << what;
    }
    save.newFrom = save.end;
    for (size_t i = save.begin; i < save.end; ++i) {
        if (m_log->ops()[i].kind == COp::CKind::kSyncDir) {
            save.newFrom = i + 1;
        }
    }
    if (end == CEnd::kSaved) {
        EXPECT_TRUE(status.ok()) << what << ": " << status.Reason();
    } else if (end == CEnd::kNotSaved) {
        EXPECT_EQ(status.saved(), CSaved::kNotSaved) << what;
    }
    m_saves.push_back(std::move(save));
}

// The tables a state at `point` may hold: what the saves before it left,
// and during a save also its new table, until its last folder sync.
std::vector<std::string> CCrashRun::Acceptable(size_t point) const {
    std::vector<std::string> may = {m_start};
    for (const CSave& save : m_saves) {
        if (point <= save.begin) {
            break;
        }
        std::vector<std::string> either = may;
        either.push_back(save.after);
        const bool saved = save.how == CEnd::kSaved;
        if (point < save.end) {
            return saved && point >= save.newFrom ? std::vector<std::string>{save.after} : either;
        }
        may = saved ? std::vector<std::string>{save.after} : save.how == CEnd::kNotSaved ? may : either;
    }
    return may;
}

CReport CCrashRun::Check() const {
    CReport report;
    CCrashModel model(m_log->start());
    CTempDir scratch;
    std::map<std::string, CLoaded> seen;
    std::vector<std::string> known = {m_start};
    for (const CSave& save : m_saves) {
        known.push_back(save.after);
    }
    const std::string relative = m_file;
    const auto& ops = m_log->ops();
    for (size_t point = 0; point <= ops.size(); ++point) {
        if (point > 0) {
            model.Apply(ops[point - 1]);
        }
        ++report.points;
        const std::vector<std::string> may = Acceptable(point);
        std::map<std::string, bool> keys;  // this point's states, each once
        for (const CState& state : model.States()) {
            std::string key;
            Key(state, state.root, "", &key);
            if (!keys.emplace(key, true).second) {
                continue;
            }
            ++report.states;
            auto found = seen.find(key);
            if (found == seen.end()) {
                const std::string folder = scratch / std::to_string(seen.size());
                std::map<CId, std::string> built;
                CLoaded loaded;
                if (mkdir(folder.c_str(), 0700) != 0 || !Build(state, state.root, folder, &built)) {
                    loaded.problem = "could not build the state";
                } else {
                    loaded = LoadAndChange(folder + "/" + relative);
                }
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
                found = seen.emplace(key, loaded).first;
            }
            const CLoaded& loaded = found->second;
            const std::string where =
                (point == 0 ? std::string("before any call") : "after " + ops[point - 1].what) + "; " +
                state.how;
            if (!loaded.table) {
                report.failures.push_back({point, "torn", loaded.problem + "; " + where});
                continue;
            }
            if (std::find(may.begin(), may.end(), *loaded.table) == may.end()) {
                const auto at = std::find(known.begin(), known.end(), *loaded.table);
                const auto newest = std::find(known.begin(), known.end(), may.back());
                const std::string kind = at == known.end() ? "torn" : at < newest ? "lost" : "unsaved kept";
                report.failures.push_back({point, kind, Records(*loaded.table) + "; " + where});
            } else if (!loaded.problem.empty()) {
                report.failures.push_back({point, "next change", loaded.problem + "; " + where});
            }
        }
    }
    report.folders = seen.size();
    return report;
}

}  // namespace crash
