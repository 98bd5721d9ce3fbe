// Paths past MAX_PATH on Windows: the wide calls get them in the \\?\ form,
// so the student file is saved and read there whether or not the system
// allows long paths (wine does not hold the limit, so the form itself is
// checked as well as the round trip).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "store/store.h"
#include "store_test_support.h"
#include "system/wide_path_windows.h"
#include "transfer/outcome_text.h"

namespace {

std::wstring Wide(const char* path) {
    wchar_t wide[os::kWidePathSize];
    EXPECT_TRUE(os::WidePath(path, wide, os::kWidePathSize)) << path;
    return wide;
}

// GetFullPathNameW joins a relative path to the current directory, so the expected value follows
// wherever the test is run from.
std::wstring Full(const std::wstring& path) {
    wchar_t full[os::kWidePathSize];
    const DWORD n = GetFullPathNameW(path.c_str(), os::kWidePathSize, full, nullptr);
    EXPECT_GT(n, 0u);
    return full;
}

TEST(WindowsLongPath, APathPastMaxPathGetsTheLongFormAndAShortOneStaysAsItIs) {
    const std::string name(250, 'n');
    const std::wstring wideName(250, L'n');
    struct Case {
        std::string path;
        std::wstring wide;
    };
    // `\\?\` switches off the system's own parsing, so slashes, "." and ".." must be resolved
    // before it is added, and a share takes `UNC\` in place of its two leading backslashes. `C:\`
    // + 250 + `\students.bin` is 266 characters, past MAX_PATH (260); the relative case is only
    // 256 until the current directory goes in front. A path already in the long form must not get
    // a second prefix.
    const std::vector<Case> cases = {
        {"C:\\short\\students.bin", L"C:\\short\\students.bin"},
        {"students.bin", L"students.bin"},
        {"C:\\" + name + "\\students.bin", L"\\\\?\\C:\\" + wideName + L"\\students.bin"},
        {"C:/" + name + "/./x/../students.bin", L"\\\\?\\C:\\" + wideName + L"\\students.bin"},
        {"\\\\server\\share\\" + name + "\\s.bin", L"\\\\?\\UNC\\server\\share\\" + wideName + L"\\s.bin"},
        {name + "\\s.bin", L"\\\\?\\" + Full(wideName + L"\\s.bin")},
        {"\\\\?\\C:\\" + name + "\\s.bin", L"\\\\?\\C:\\" + wideName + L"\\s.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Wide(c.path.c_str()), c.wide);
    }
}

// The student file `length` characters down in `dir`, its folders made:
// names of 200 characters, and the rest in the file's own name.
std::string PathOfLength(const std::string& dir, size_t length) {
    constexpr size_t kFolder = 200;
    constexpr size_t kLeastFile = sizeof "\\students.bin" - 1;
    std::string path = dir;
    for (char letter = 'a'; path.size() + 1 + kFolder + kLeastFile < length; ++letter) {
        path += "\\" + std::string(kFolder, letter);
        EXPECT_TRUE(CreateDirectoryW(Wide(path.c_str()).c_str(), nullptr)) << GetLastError();
    }
    path += "\\" + std::string(length - path.size() - sizeof "\\.bin" + 1, 's') + ".bin";
    EXPECT_EQ(path.size(), length);
    return path;
}

class WindowsLongPathOf : public testing::TestWithParam<size_t> {};

TEST_P(WindowsLongPathOf, TheStudentFileIsSavedAndRead) {
    CTempDir dir;
    const std::string path = PathOfLength(dir.path(), GetParam());

    CStudents store("students.bin");
    ASSERT_TRUE(store.UseFileAsGiven(path.c_str()));
    EXPECT_EQ(store.ReadRecords(), 0);
    COutcome added = store.AddRecord("Ann", 20, "Law");
    ASSERT_TRUE(added.ok()) << added.Reason();
    added = store.AddRecord("Bob", 21, "Art");
    ASSERT_TRUE(added.ok()) << added.Reason();

    CStudents again("students.bin");
    ASSERT_TRUE(again.UseFileAsGiven(path.c_str()));
    EXPECT_EQ(again.ReadRecords(), 2);
    EXPECT_STREQ(again.m_studList[1].name, "Bob");
    CStudentFileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str())) << DescribeUnread(reader);
    CStudent record;
    EXPECT_TRUE(reader.Next(&record));
    EXPECT_STREQ(record.name, "Ann");
}

// Just past MAX_PATH, and past 2048 UTF-16 units; wine names the file on
// its host, whose paths end at 4096 bytes.
INSTANTIATE_TEST_SUITE_P(Lengths, WindowsLongPathOf, testing::Values(size_t{MAX_PATH} + 100, size_t{4000}));

}  // namespace
