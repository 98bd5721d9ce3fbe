// The order of a save's calls, through the file-system seam: the new table
// reaches the disk before it takes the old file's place, and the folder's
// record of that swap reaches it after. A killed process cannot show this,
// since the page cache outlives it; only a power cut would.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "faulty_file_calls.h"
#include "store/students.h"
#include "store_test_support.h"

namespace {

using FS = CFaultyFileCalls;
using Log = std::vector<FS::Call>;

// The first call of `step` (on `fd`, unless it is nullopt) at or after
// `from`, or nullopt.
std::optional<size_t> Find(const Log& log, FS::Step step, std::optional<int> fd, size_t from = 0) {
    for (size_t i = from; i < log.size(); ++i) {
        if (log[i].step == step && (!fd || log[i].fd == *fd)) {
            return i;
        }
    }
    return std::nullopt;
}

std::string Describe(const Log& log) {
    std::string text;
    for (const FS::Call& call : log) {
        text += std::string(FS::StepName(call.step)) + "(" + std::to_string(call.fd) + ") ";
    }
    return text;
}

struct SaveCase {
    NamedChange save;
    bool fileExists;  // else the save is the file's first
};

// Every change and the plain save of the table, over a file; and an add
// that makes the file.
std::vector<SaveCase> Saves() {
    std::vector<SaveCase> saves;
    for (const NamedChange& save : StoreSaves()) {
        saves.push_back({save, true});
    }
    saves.push_back({StoreChanges().front(), false});
    return saves;
}

TEST(DurableOrder, TheNewTableIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
    for (const auto& [save, fileExists] : Saves()) {
        SCOPED_TRACE(std::string(save.what) + (fileExists ? ", over a file" : ", first save"));
        CTempDir dir;
        const std::string path = dir / "students.bin";
        if (fileExists) {
            WriteFile(path, NumberedRecords(3));
        }
        FS fs;
        CStudents store(path.c_str(), fs);
        store.ReadRecords();
        fs.ClearLog();
        ASSERT_TRUE(save.change(store).ok());
        const Log& log = fs.Log();
        SCOPED_TRACE(Describe(log));

        // One temporary file, and every write goes to it.
        const std::optional<size_t> create = Find(log, FS::kCreate, std::nullopt);
        ASSERT_TRUE(create);
        const int temp = log[*create].fd;
        ASSERT_GE(temp, 0);
        EXPECT_FALSE(Find(log, FS::kCreate, std::nullopt, *create + 1));
        size_t lastWrite = *create;
        for (size_t i = *create; i < log.size(); ++i) {
            if (log[i].step == FS::kWrite) {
                EXPECT_EQ(log[i].fd, temp) << "call " << i;
                lastWrite = i;
            }
        }
        EXPECT_GT(lastWrite, *create) << "nothing written";

        // Written, synced and closed, then renamed over the file.
        const std::optional<size_t> sync = Find(log, FS::kSync, temp, lastWrite);
        ASSERT_TRUE(sync) << "the temporary file is not synced after its last write";
        const std::optional<size_t> close = Find(log, FS::kClose, temp, *sync);
        ASSERT_TRUE(close);
        const std::optional<size_t> rename = Find(log, FS::kRename, std::nullopt);
        ASSERT_TRUE(rename);
        EXPECT_GT(*rename, *close);
        EXPECT_EQ(Find(log, FS::kRename, std::nullopt, *rename + 1), std::nullopt);

        // Then the folder holding the file is synced: the one the save
        // opened (and locked) before it began.
        const std::optional<size_t> syncDir = Find(log, FS::kSyncDir, std::nullopt, *rename);
        ASSERT_TRUE(syncDir) << "the folder is not synced after the rename";
        const std::optional<size_t> openDir = Find(log, FS::kOpenDir, log[*syncDir].fd);
        ASSERT_TRUE(openDir);
        EXPECT_LT(*openDir, *create);
        EXPECT_EQ(ReadFile(path), TableBytes(store));
    }
}

// A folder that the first save makes is flushed into the folder above it
// before anything is made in it, level by level, or a power cut could take
// the folder away with the saved file in it.
TEST(DurableOrder, EachFolderMadeIsSyncedIntoTheOneAboveBeforeAnythingIsMadeInIt) {
    CTempDir dir;
    const std::string path = dir / "made/data/students.bin";
    FS fs;
    CStudents store(path.c_str(), fs);
    ASSERT_TRUE(store.AddRecord("Ann", 20, "Math").ok());
    const Log& log = fs.Log();
    SCOPED_TRACE(Describe(log));
    const std::optional<size_t> create = Find(log, FS::kCreate, std::nullopt);
    ASSERT_TRUE(create);
    // The folders above the temporary one are there: only the last two
    // mkdirs make a folder.
    std::vector<size_t> mkdirs;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].step == FS::kMakeDir) {
            mkdirs.push_back(i);
        }
    }
    ASSERT_GE(mkdirs.size(), 2u);
    for (size_t m = mkdirs.size() - 2; m < mkdirs.size(); ++m) {
        const size_t next = m + 1 < mkdirs.size() ? mkdirs[m + 1] : *create;
        const std::optional<size_t> open = Find(log, FS::kOpenDir, std::nullopt, mkdirs[m]);
        ASSERT_TRUE(open);
        const std::optional<size_t> sync = Find(log, FS::kSyncDir, log[*open].fd, *open);
        ASSERT_TRUE(sync);
        EXPECT_LT(*sync, next) << "the folder made by call " << mkdirs[m] << " is not synced into its parent";
    }
    EXPECT_EQ(ReadFile(path), TableBytes(store));
}

}  // namespace
