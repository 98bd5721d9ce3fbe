// A missing folder on Windows is no missing file: a folder misspelt or a
// drive not there says "path not found" in the system's words, where a
// file missing from a folder that is there is a file not made yet.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "store/store.h"
#include "store_test_support.h"
#include "system/os.h"
#include "transfer/outcome_text.h"

namespace {

// A drive letter that names no drive here; empty when every one does.
std::string MissingDrive() {
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Z'; letter >= 'D'; --letter) {
        if ((drives & (1u << (letter - 'A'))) == 0) {
            return std::string(1, letter) + ":\\";
        }
    }
    return "";
}

TEST(WindowsMissingFolder, SaysThePathIsNotFoundAndNamesTheFolder) {
    CTempDir dir;
    struct Case {
        std::string path;
        std::string folder;
    };
    std::vector<Case> cases = {
        {dir.path() + "\\usb\\students.bin", dir.path() + "\\usb"},
        {dir.path() + "\\media\\usb\\students.bin", dir.path() + "\\media\\usb"},
    };
    const std::string drive = MissingDrive();
    if (!drive.empty()) {
        cases.push_back({drive + "students.bin", drive});
    }
    const std::string notFound = os::ErrorText(ERROR_PATH_NOT_FOUND);
    EXPECT_NE(notFound, os::ErrorText(ERROR_FILE_NOT_FOUND));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CStudentFileReader reader;
        EXPECT_FALSE(reader.Open(c.path.c_str()));
        EXPECT_EQ(std::string(DescribeUnread(reader)), c.folder + ": " + notFound);

        CStudents store("students.bin");
        ASSERT_TRUE(store.UseFileAsGiven(c.path.c_str()));
        EXPECT_EQ(store.ReadRecords(), 0);
        EXPECT_TRUE(store.LastReadStatus().Is(COutcome::CKind::kNoFolder));
        EXPECT_EQ(std::string(store.LastReadStatus().Reason()), notFound);
    }
}

TEST(WindowsMissingFolder, AMissingFileInAFolderThatIsThereHasNoRecords) {
    CTempDir dir;
    const std::string path = dir.path() + "\\students.bin";
    CStudentFileReader reader;
    EXPECT_TRUE(reader.Open(path.c_str())) << DescribeUnread(reader);
    CStudent record;
    EXPECT_FALSE(reader.Next(&record));
    CStudents store("students.bin");
    ASSERT_TRUE(store.UseFileAsGiven(path.c_str()));
    EXPECT_EQ(store.ReadRecords(), 0);
    EXPECT_TRUE(store.LastReadStatus().ok()) << store.LastReadStatus().Reason();
}

}  // namespace
