// The save on the Windows calls: every step failed with a Windows error
// leaves the old file byte for byte and says why in the system's words, a
// real refusal does the same, the folder is made on the first save, a
// crashed save's leftover goes in a folder of any name, and the program's
// own file name maps into the user's local application data.
#include <gtest/gtest.h>
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "failed_change.h"
#include "faulty_file_calls.h"
#include "faulty_store.h"
#include "store/students.h"
#include "store_test_support.h"
#include "system/data_path.h"
#include "system/os.h"

namespace {

TEST(WindowsSave, EachStepFailedWithAWindowsErrorChangesNothing) {
    using FS = CFaultyFileCalls;
    const FS::Step steps[] = {FS::kCreate, FS::kWrite, FS::kSync, FS::kClose, FS::kRename};
    const int codes[] = {ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_WRITE_FAULT, ERROR_SHARING_VIOLATION};
    for (const NamedChange& c : kChanges) {
        for (FS::Step step : steps) {
            for (int code : codes) {
                SCOPED_TRACE(std::string(c.what) + ": " + FS::StepName(step) + " fails with " +
                             os::ErrorText(code));
                CFaultyStore s;
                ASSERT_EQ(s.store.ReadRecords(), 3);

                s.fs.FailAt(step, code);
                ExpectFailedChange(s.store, c.change, s.dir.path(), s.path, code);

                COutcome again = c.change(s.store);
                EXPECT_TRUE(again.ok()) << again.Reason();
                EXPECT_EQ(ReadFile(s.path), TableBytes(s.store));
            }
        }
    }
}

// A real refusal: the folder on the file's path is a file.
TEST(WindowsSave, AFolderPathThatIsAFileFailsTheSave) {
    for (const NamedChange& c : kChanges) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        WriteFile(dir / "plain", "not a folder");
        const std::string path = dir.path() + "\\plain\\students.bin";
        CStudents store(path.c_str());
        store.m_nMaxStudents = 2;
        ExpectFailedChange(store, c.change, dir.path(), path, ERROR_DIRECTORY);
        EXPECT_EQ(ReadFile(dir / "plain"), "not a folder");
    }
}

TEST(WindowsSave, TheSystemsTextIsOneLineWithoutAFullStop) {
    for (int code : {ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND, ERROR_WRITE_FAULT}) {
        std::string text = os::ErrorText(code);
        SCOPED_TRACE(text);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(text.back(), '.');
        EXPECT_NE(text.rfind("System error", 0), 0u) << "the system had no text for " << code;
    }
    const std::string diskFull = os::ErrorText(ERROR_DISK_FULL);  // the text lives in one buffer
    EXPECT_NE(diskFull, os::ErrorText(ERROR_ACCESS_DENIED));
}

TEST(WindowsSave, TheFirstSaveMakesTheMissingFolders) {
    CTempDir dir;
    const std::string path = dir.path() + "\\data\\studentdb\\students.bin";
    CStudents store(path.c_str());
    ASSERT_TRUE(store.AddRecord("Ann", 20, "CS").ok());
    EXPECT_EQ(ReadFile(path), TableBytes(store));
    EXPECT_EQ(LeftBehind(dir.path() + "\\data\\studentdb"), std::vector<std::string>());
}

// The leftover of a crashed save goes by the next save even in a folder
// whose name the ANSI code page cannot spell, as under a user named José.
TEST(WindowsSave, ASaveRemovesACrashedSavesLeftoverInAFolderOfAnyName) {
    CTempDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path()) / L"Jos\u00e9";
    const std::u8string path = (folder / L"students.bin").u8string();
    CStudents store(std::string(path.begin(), path.end()).c_str());
    ASSERT_TRUE(store.AddRecord("Ann", 20, "CS").ok());
    for (const wchar_t* name : {L".students.bin.tmp-ABCDEF", L".students.bin.backup"}) {
        std::ofstream(folder / name) << "half a save";
    }

    ASSERT_TRUE(store.AddRecord("Bob", 21, "Math").ok());
    EXPECT_FALSE(std::filesystem::exists(folder / L".students.bin.tmp-ABCDEF"));
    EXPECT_TRUE(std::filesystem::exists(folder / L".students.bin.backup"));
}

std::string LocalAppData() {
    PWSTR folder = nullptr;
    std::string narrow;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) == S_OK) {
        char out[MAX_PATH * 3];
        if (WideCharToMultiByte(CP_UTF8, 0, folder, -1, out, sizeof out, nullptr, nullptr) > 0) {
            narrow = out;
        }
    }
    CoTaskMemFree(folder);
    return narrow;
}

TEST(WindowsDataPath, OnlyANameInTheRootOfCStandsForTheDataFolder) {
    const std::string local = LocalAppData();
    ASSERT_FALSE(local.empty());
    struct Case {
        const char* name;
        std::string mapped;
    };
    const Case cases[] = {
        {"c:\\students.bin", local + "\\studentdb\\students.bin"},
        {"C:\\other.bin", local + "\\studentdb\\other.bin"},
        {"C:\\Data\\students.bin", "C:\\Data\\students.bin"},
        {"C:/Data/students.bin", "C:/Data/students.bin"},
        {"d:\\students.bin", "d:\\students.bin"},
        {"students.bin", "students.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[1024];
        ASSERT_TRUE(MapDataPath(c.name, out, sizeof out));
        EXPECT_EQ(std::string(out), c.mapped);
    }
    char tooSmall[8];
    EXPECT_FALSE(MapDataPath("c:\\students.bin", tooSmall, sizeof tooSmall));
    EXPECT_STREQ(tooSmall, "");
}

}  // namespace
