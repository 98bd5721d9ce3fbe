// Saves through the spare file: from the second save of a store on, the
// table goes into the spare, which then swaps names with the student file.
// The first save, and every save that finds no usable spare, takes the full
// path of a new temporary file and sets up a spare for the next one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "faulty_file_calls.h"
#include "faulty_store.h"
#include "store/students.h"
#include "store_test_support.h"

namespace {

using FS = CFaultyFileCalls;

// How a save went: by the full path (a new temporary file renamed), through
// the spare (an exchange of names), or neither.
struct CSaveCalls {
    int temps;
    int exchanges;
};

CSaveCalls CallsOf(const FS& fs) {
    return {fs.Calls(FS::kCreate), fs.Calls(FS::kExchange)};
}

// The steps of one save that say how it went and in what order: the new
// bytes' files, their flushes, the switch of names, and the folder sync.
std::vector<std::string> SaveSteps(const FS& fs) {
    std::vector<std::string> steps;
    for (const FS::Call& call : fs.Log()) {
        switch (call.step) {
        case FS::kCreate:
        case FS::kTruncate:
        case FS::kSync:
        case FS::kDataSync:
        case FS::kRename:
        case FS::kExchange:
        case FS::kSyncDir:
            steps.push_back(FS::StepName(call.step));
            break;
        default:
            break;
        }
    }
    return steps;
}

TEST(SpareFile, SavesAfterTheFirstOverwriteTheSpareAndSwapItIn) {
    using Steps = std::vector<std::string>;
    const Steps throughTheSpare = {"datasync", "exchange", "syncdir"};
    CTempDir dir;
    const std::string path = dir / "students.bin";
    {
        FS fs;
        CStudents store(path.c_str(), fs);
        ASSERT_TRUE(store.AddRecord("Ann", 20, "Math").ok());
        EXPECT_EQ(SaveSteps(fs), (Steps{"create", "fsync", "rename", "syncdir"}))
            << "the first save: a new temporary file, renamed";
        EXPECT_EQ(HiddenNames(dir.path()), std::vector<std::string>{kSpareName});

        fs.ClearLog();
        ASSERT_TRUE(store.AddRecord("Bob", 21, "Law").ok());
        EXPECT_EQ(SaveSteps(fs), throughTheSpare);
        fs.ClearLog();
        ASSERT_TRUE(store.AddRecord("Cy", 22, "Art").ok());
        EXPECT_EQ(SaveSteps(fs), throughTheSpare);
        EXPECT_EQ(ReadFile(path), TableBytes(store));
        fs.ClearLog();
        ASSERT_TRUE(store.DeleteRecord(0).ok());
        EXPECT_EQ(SaveSteps(fs), throughTheSpare);
        // The spare holds the three records of two saves ago: it is cut first.
        fs.ClearLog();
        ASSERT_TRUE(store.EditRecord(0, "Dee", 23, "Bio").ok());
        EXPECT_EQ(SaveSteps(fs), (Steps{"truncate", "datasync", "exchange", "syncdir"}));

        EXPECT_EQ(ReadFile(path), TableBytes(store));
        // The spare holds the table of the save before.
        EXPECT_EQ(ReadFile(dir / kSpareName).size(), 2 * sizeof(CStudent));
        EXPECT_EQ(ModeOf(dir / kSpareName), ModeOf(path));
    }
    EXPECT_EQ(HiddenNames(dir.path()), std::vector<std::string>()) << "the spare goes with its store";
    EXPECT_EQ(ReadFile(path), Record("Dee", 23, "Bio") + Record("Cy", 22, "Art"));
}

// What a test does to the folder between a store's saves, and what the next
// save must then do.
struct FallbackCase {
    const char* what;
    std::function<void(const CTempDir&, FS&)> meddle;
    bool spareAfter;  // a spare of this store is there after the save
    bool swapsAgain;  // the save after that goes through the spare
};

const FallbackCase kFallbacks[] = {
    {"the spare is gone", [](const CTempDir& d, FS&) { unlink((d / kSpareName).c_str()); }, true, true},
    {"there is no student file", [](const CTempDir& d, FS&) { unlink((d / "students.bin").c_str()); }, true,
     true},
    {"the spare has another mode", [](const CTempDir& d, FS&) { chmod((d / kSpareName).c_str(), 0400); },
     true, true},
    {"the spare is a symbolic link to another file",
     [](const CTempDir& d, FS&) {
         unlink((d / kSpareName).c_str());
         WriteFile(d / "mine", "mine");
         symlink((d / "mine").c_str(), (d / kSpareName).c_str());
     },
     true, true},
    {"the spare has a second name",
     [](const CTempDir& d, FS&) {
         WriteFile(d / kSpareName, "mine");
         link((d / kSpareName).c_str(), (d / "mine").c_str());
     },
     true, true},
    {"the spare is a folder",
     [](const CTempDir& d, FS&) {
         unlink((d / kSpareName).c_str());
         mkdir((d / kSpareName).c_str(), 0700);
     },
     false, false},
    {"the file system cannot swap two names (EINVAL)",
     [](const CTempDir&, FS& fs) { fs.FailAt(FS::kExchange, EINVAL); }, false, false},
    {"the kernel cannot swap two names (ENOSYS)",
     [](const CTempDir&, FS& fs) { fs.FailAt(FS::kExchange, ENOSYS); }, false, false},
    {"the spare cannot be opened", [](const CTempDir&, FS& fs) { fs.FailAt(FS::kOpenWrite, EACCES); }, true,
     true},
};

TEST(SpareFile, ASaveWithoutAUsableSpareTakesTheFullPathAndChangesNoOtherFile) {
    for (const FallbackCase& c : kFallbacks) {
        SCOPED_TRACE(c.what);
        CFaultyStore s(2);
        auto& [dir, path, fs, store] = s;
        store.ReadRecords();
        ASSERT_EQ(store.m_nMaxStudents, 2);
        ASSERT_TRUE(store.AddRecord("Ann", 20, "Math").ok());

        c.meddle(dir, fs);
        const CSaveCalls before = CallsOf(fs);
        COutcome status = store.AddRecord("Bob", 21, "Law");
        ASSERT_TRUE(status.ok()) << status.Reason();
        EXPECT_EQ(ReadFile(path), TableBytes(store));
        EXPECT_EQ(CallsOf(fs).temps, before.temps + 1) << "the full path";
        EXPECT_EQ(LeftBehind(dir.path()), std::vector<std::string>());
        struct stat spare;
        EXPECT_EQ(lstat((dir / kSpareName).c_str(), &spare) == 0 && S_ISREG(spare.st_mode), c.spareAfter);
        if (Exists(dir / "mine")) {
            EXPECT_EQ(ReadFile(dir / "mine"), "mine");
        }

        const CSaveCalls after = CallsOf(fs);
        ASSERT_TRUE(store.AddRecord("Cy", 22, "Art").ok());
        EXPECT_EQ(ReadFile(path), TableBytes(store));
        EXPECT_EQ(CallsOf(fs).exchanges, after.exchanges + (c.swapsAgain ? 1 : 0));
        EXPECT_EQ(CallsOf(fs).temps, after.temps + (c.swapsAgain ? 0 : 1));
    }
}

// Another copy of the program may have swapped the names since this store's
// last save, or died doing it, without its swap being durable yet: the
// spare's bytes could still be the student file's on disk, so the folder is
// synced before they are overwritten.
TEST(SpareFile, ASpareThatAnotherStoreLeftIsOverwrittenOnlyAfterAFolderSync) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    FS fsA;
    FS fsB;
    CStudents a(path.c_str(), fsA);
    CStudents b(path.c_str(), fsB);
    ASSERT_TRUE(a.AddRecord("Ann", 20, "Math").ok());
    ASSERT_TRUE(a.AddRecord("Bob", 21, "Law").ok());
    using Steps = std::vector<std::string>;
    fsA.ClearLog();
    ASSERT_TRUE(a.AddRecord("Cy", 22, "Art").ok());
    EXPECT_EQ(SaveSteps(fsA), (Steps{"datasync", "exchange", "syncdir"})) << "its own spare: one folder sync";

    ASSERT_EQ(b.ReadRecords(), 3);
    ASSERT_TRUE(b.AddRecord("Dee", 23, "Bio").ok());
    ASSERT_TRUE(b.AddRecord("Eve", 24, "Geo").ok());

    ASSERT_EQ(a.ReadRecords(), 5);
    fsA.ClearLog();
    ASSERT_TRUE(a.AddRecord("Fay", 25, "Law").ok());
    EXPECT_EQ(SaveSteps(fsA), (Steps{"syncdir", "datasync", "exchange", "syncdir"}))
        << "another's spare, shared through its name: a folder sync first";
    const std::vector<FS::Call>& log = fsA.Log();
    const auto firstOf = [&log](FS::Step step) {
        return std::find_if(log.begin(), log.end(),
                            [step](const FS::Call& call) { return call.step == step; });
    };
    EXPECT_LT(firstOf(FS::kSyncDir), firstOf(FS::kWrite))
        << "the folder is synced before the spare is written";
    EXPECT_EQ(ReadFile(path), TableBytes(a));
}

// Each step of a save through the spare, failed: the student file keeps the
// old table byte for byte, the table is undone, the caller hears why, and
// the next change saves by the full path and sets up a new spare.
TEST(SpareFile, EachStepOfASaveThroughTheSpareFailedChangesNothing) {
    struct StepCase {
        FS::Step step;
        int nth;
    };
    // The folder sync that fails is the one after the swap, which is then
    // swapped back.
    const StepCase steps[] = {{FS::kTruncate, 1}, {FS::kWrite, 1},    {FS::kDataSync, 1},
                              {FS::kClose, 1},    {FS::kExchange, 1}, {FS::kSyncDir, 1}};
    const int errnums[] = {ENOSPC, EIO, EACCES};
    for (const StepCase& s : steps) {
        for (int errnum : errnums) {
            SCOPED_TRACE(std::string(FS::StepName(s.step)) + " fails with " + strerror(errnum));
            CFaultyStore loaded;
            auto& [dir, path, fs, store] = loaded;
            store.ReadRecords();
            ASSERT_EQ(store.m_nMaxStudents, 3);
            // Two saves, so that the spare holds three records and the
            // delete below must cut it.
            ASSERT_TRUE(store.WriteRecords().ok());
            ASSERT_TRUE(store.WriteRecords().ok());

            const std::string fileBefore = ReadFile(path);
            const CTableSnapshot tableBefore(store);
            const int exchanges = fs.Calls(FS::kExchange);
            fs.FailAt(s.step, errnum, s.nth);
            COutcome status = store.DeleteRecord(1);
            EXPECT_EQ(status.systemCode(), errnum) << status.Reason();
            EXPECT_EQ(ReadFile(path), fileBefore);
            EXPECT_TRUE(tableBefore == CTableSnapshot(store));
            EXPECT_EQ(LeftBehind(dir.path()), std::vector<std::string>());
            if (s.step == FS::kSyncDir) {
                EXPECT_EQ(fs.Calls(FS::kExchange), exchanges + 2) << "swapped, then swapped back";
            }
            if (s.step == FS::kDataSync) {
                EXPECT_EQ(fs.Calls(FS::kDataSync), 2) << "a failed fdatasync is not retried";
            }

            const int temps = fs.Calls(FS::kCreate);
            COutcome again = store.DeleteRecord(1);
            EXPECT_TRUE(again.ok()) << again.Reason();
            EXPECT_EQ(ReadFile(path), TableBytes(store));
            EXPECT_EQ(fs.Calls(FS::kCreate), temps + 1) << "a spare that failed is not used again";
            EXPECT_EQ(HiddenNames(dir.path()), std::vector<std::string>{kSpareName});
        }
    }
}

// The folder sync after the swap fails, and so does the swap back: the file
// holds the new table, so the store saves the old one again, by the full
// path, and the file ends as it was.
TEST(SpareFile, ASwapBackThatFailsIsMendedByASaveOfTheOldTable) {
    CFaultyStore loaded;
    auto& [dir, path, fs, store] = loaded;
    store.ReadRecords();
    ASSERT_EQ(store.m_nMaxStudents, 3);
    ASSERT_TRUE(store.WriteRecords().ok());

    fs.FailAt(FS::kSyncDir, EIO);
    fs.FailAt(FS::kExchange, EIO, 2);
    COutcome status = store.AddRecord("Ann", 20, "Math");
    EXPECT_EQ(status.systemCode(), EIO) << status.Reason();
    EXPECT_EQ(ReadFile(path), NumberedRecords(3));
    EXPECT_EQ(store.m_nMaxStudents, 3);
    EXPECT_EQ(fs.Calls(FS::kRename), 2) << "the old table saved again by the full path";
    EXPECT_EQ(LeftBehind(dir.path()), std::vector<std::string>());
}

}  // namespace
