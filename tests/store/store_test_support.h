// Helpers shared by the store's tests: a temporary folder, environment
// variables set for one test, and student files built byte by byte.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/students.h"
#include "student_file.h"
#include "test_platform.h"

// A fresh folder, removed with everything in it when the test ends.
class CTempDir {
public:
    CTempDir() : m_path(test_platform::MakeTempDir("store_test")) {}
    ~CTempDir() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& path() const {
        return m_path;
    }
    std::string operator/(std::string_view name) const {
        return m_path + "/" + std::string(name);
    }

private:
    std::string m_path;
};

// Sets (or, given nullopt, unsets) an environment variable for the life of
// the object, then puts back what was there.
class CScopedEnv {
public:
    CScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = getenv(name))
            m_old = old;
        Apply(value);
    }
    ~CScopedEnv() {
        Apply(m_old);
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        test_platform::SetEnv(m_name.c_str(), value ? value->c_str() : nullptr);
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

inline std::string Bytes(std::initializer_list<uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// One 132-byte record as it lies in the file, by the encoder the end-to-end
// tests use too: texts NUL-padded (one of 64 bytes or more fills its field,
// unended), the age little-endian.
inline std::string Record(std::string_view name, int32_t age, std::string_view dept) {
    return student_file::studentRecordBytes({std::string(name), age, std::string(dept)});
}

// A record that differs from every other `n`: "Student n", age n (n < 256), "Dept n".
inline std::string NumberedRecord(int n) {
    return Record("Student " + std::to_string(n), n, "Dept " + std::to_string(n));
}

inline std::string NumberedRecords(int count) {
    std::string file;
    for (int i = 0; i < count; ++i)
        file += NumberedRecord(i % 256);
    return file;
}

// The file's bytes; empty when there is no regular file at `path`.
inline std::string ReadFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A dangling symbolic link counts too.
inline bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

inline mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// Names in `dir` that begin with a dot: where a save's temporary files would be.
inline std::vector<std::string> HiddenNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name[0] == '.')
            names.push_back(name);
    }
    return names;
}

// The spare that a store keeps beside its file from its first save on,
// removed when the store goes.
inline const std::string kSpareName = ".students.bin.spare";

// The hidden files in `dir` but the spares (".NAME.spare"): what a save
// left behind.
inline std::vector<std::string> LeftBehind(const std::string& dir) {
    std::vector<std::string> names = HiddenNames(dir);
    // The spare, and the lock file that stands beside the student file
    // where the file itself is not locked (Windows), stay for good.
    std::erase_if(
        names, [](const std::string& name) { return name.ends_with(".spare") || name.ends_with(".lock"); });
    return names;
}

// The table in use as the bytes the file should hold.
inline std::string TableBytes(const CStudents& store) {
    return std::string(reinterpret_cast<const char*>(store.m_studList),
                       size_t(store.m_nMaxStudents) * sizeof(CStudent));
}

// The whole table, unused slots too, and the count: what an undo must restore.
struct CTableSnapshot {
    explicit CTableSnapshot(const CStudents& store)
        : count(store.m_nMaxStudents),
          slots(reinterpret_cast<const char*>(store.m_studList), sizeof store.m_studList) {}
    bool operator==(const CTableSnapshot&) const = default;

    int16_t count;
    std::string slots;
};

// One change to a store, named for the traces.
struct NamedChange {
    const char* what;
    std::function<COutcome(CStudents&)> change;
};

// Every way a store changes its file, on a table of 3 or more records: each
// reads the file again under the lock before it saves.
inline const std::vector<NamedChange>& StoreChanges() {
    static const std::string given = NumberedRecords(2);
    static const auto* records = reinterpret_cast<const CStudent*>(given.data());
    static const std::vector<NamedChange> changes = {
        {"add",
         [](CStudents& s) {
             return s.AddRecord("Newcomer", 19, "History");
         }},
        {"edit",
         [](CStudents& s) {
             return s.EditRecord(1, "Renamed", 42, "Law");
         }},
        {"delete",
         [](CStudents& s) {
             return s.DeleteRecord(0);
         }},
        {"append",
         [](CStudents& s) {
             return s.AppendRecords(records, 2);
         }},
        {"replace",
         [](CStudents& s) {
             return s.ReplaceRecords(records, 2);
         }},
    };
    return changes;
}

// Every change, and the plain save of the table as it stands.
inline std::vector<NamedChange> StoreSaves() {
    std::vector<NamedChange> saves = StoreChanges();
    saves.push_back({"save", [](CStudents& s) {
                         return s.WriteRecords();
                     }});
    return saves;
}
