// What a successful save leaves on disk: the file's mode, the folders it
// makes, no temporary files, and a whole file even when the saver is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/students.h"
#include "store_test_support.h"

namespace {

// Sets the process's umask for one test.
class CScopedUmask {
public:
    explicit CScopedUmask(mode_t mask) : m_old(umask(mask)) {}
    ~CScopedUmask() {
        umask(m_old);
    }

private:
    mode_t m_old;
};

TEST(SaveFile, ANewFileGetsMode0600WhateverTheUmask) {
    for (mode_t mask : {static_cast<mode_t>(0), static_cast<mode_t>(022), static_cast<mode_t>(077)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        CScopedUmask scoped(mask);
        CTempDir dir;
        CStudents store((dir / "students.bin").c_str());
        ASSERT_TRUE(store.AddRecord("Ann", 20, "Math").ok());
        EXPECT_EQ(ModeOf(dir / "students.bin"), mode_t(0600));
    }
}

TEST(SaveFile, AnExistingFileKeepsItsMode) {
    std::vector<mode_t> modes = {0644, 0640, 0604};
    if (geteuid() == 0) {
        modes.push_back(0400);  // only root may replace a file it may not write
    }
    for (mode_t mode : modes) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        CTempDir dir;
        const std::string path = dir / "students.bin";
        WriteFile(path, NumberedRecords(2));
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        CStudents store(path.c_str());
        ASSERT_EQ(store.ReadRecords(), 2);
        ASSERT_TRUE(store.EditRecord(0, "Ann", 20, "Math").ok());
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ReadFile(path), TableBytes(store));
    }
}

TEST(SaveFile, TheFirstSaveMakesTheMissingFoldersWithMode0700) {
    CScopedUmask scoped(022);
    CTempDir dir;
    const std::string folder = dir / "a/b/studentdb";
    CStudents store((folder + "/students.bin").c_str());
    ASSERT_TRUE(store.AddRecord("Ann", 20, "Math").ok());
    EXPECT_EQ(ReadFile(folder + "/students.bin").size(), sizeof(CStudent));
    for (const std::string& made : {dir / "a", dir / "a/b", folder}) {
        SCOPED_TRACE(made);
        EXPECT_EQ(ModeOf(made), mode_t(0700));
    }
}

TEST(SaveFile, ASaveRemovesTemporaryFilesThatACrashLeftAndNothingElse) {
    CTempDir dir;
    const std::vector<std::string> stale = {".students.bin.tmp-AbC123", ".students.bin.tmp-zzzzzz"};
    const std::vector<std::string> others = {
        ".students.bin.bak",        ".students.bin.AbC1234",     ".other.bin.AbC123",
        "students.bin.AbC123",      ".students.binXAbC123",      ".students.bin.backup",
        ".students.bin.AbC123",     ".students.bin.tmp-AbC1234", ".students.bin.tmp-AbC12",
        ".students.bin.tmpXAbC123", ".other.bin.tmp-AbC123"};
    for (const std::string& name : stale) {
        WriteFile(dir / name, "half a save");
    }
    for (const std::string& name : others) {
        WriteFile(dir / name, "someone else's");
    }

    CStudents store((dir / "students.bin").c_str());
    ASSERT_TRUE(store.AddRecord("Ann", 20, "Math").ok());
    for (const std::string& name : stale) {
        EXPECT_FALSE(Exists(dir / name)) << name;
    }
    for (const std::string& name : others) {
        EXPECT_EQ(ReadFile(dir / name), "someone else's") << name;
    }
}

// The table of generation `g`: 3 records when g is even, 5 when odd, every
// byte of each record telling g, so a mix of two generations shows.
std::string Generation(int g) {
    std::string file;
    for (int i = 0; i < (g % 2 ? 5 : 3); ++i) {
        file += Record("gen " + std::to_string(g), g,
                       "gen " + std::to_string(g) + " record " + std::to_string(i));
    }
    return file;
}

// Saves generation after generation for ever, telling the parent once the
// first one is on disk.
[[noreturn]] void SaveForever(const std::string& path, int ready) {
    CStudents store(path.c_str());
    for (int g = 1;; ++g) {
        const std::string table = Generation(g);
        memcpy(store.m_studList, table.data(), table.size());
        store.m_nMaxStudents = static_cast<int16_t>(table.size() / sizeof(CStudent));
        if (!store.WriteRecords().ok()) {
            _exit(1);
        }
        if (g == 1 && write(ready, "x", 1) != 1) {
            _exit(1);
        }
    }
}

bool IsSomeGeneration(const std::string& file) {
    if (file.size() < sizeof(CStudent)) {
        return false;
    }
    int g = static_cast<uint8_t>(file[64]) | static_cast<uint8_t>(file[65]) << 8 |
            static_cast<uint8_t>(file[66]) << 16;
    return file == Generation(g);
}

TEST(SaveFile, ASaverKilledAtAnyMomentLeavesAWholeFile) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, Generation(0));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            SaveForever(path, ready[1]);
        }
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the saver failed";
        close(ready[0]);
        usleep(static_cast<useconds_t>(round * 397 % 5000));  // a different moment of a save each round
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        EXPECT_TRUE(IsSomeGeneration(ReadFile(path))) << ReadFile(path).size() << " bytes";
    }

    // Whatever temporary file or spare the last kill left goes with the next
    // save, and the spare that save made goes with its store.
    {
        CStudents store(path.c_str());
        ASSERT_GT(store.ReadRecords(), 0);
        ASSERT_TRUE(store.WriteRecords().ok());
        EXPECT_EQ(LeftBehind(dir.path()), std::vector<std::string>());
    }
    EXPECT_EQ(HiddenNames(dir.path()), std::vector<std::string>());
}

}  // namespace
