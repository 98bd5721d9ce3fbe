// Loading files of every length, a failed open, and the full table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/students.h"
#include "store_test_support.h"
#include "system/system.h"

namespace {

// What the load says it found, weightiest first.
enum class Found {
    // The length is a multiple of 132 and holds at most 100 records; an empty file counts as
    // whole.
    kWhole,
    // Needs a whole 101st record, and outranks a part record: 101 * 132 + 50 bytes has both and
    // reports this one.
    kTooMany,
    // Bytes are left over after the last whole record, as with 300 = 2 * 132 + 36. A full table
    // with one byte more, 13201, also lands here because that byte is not a 101st record.
    kPartRecord
};

struct LengthCase {
    size_t bytes;
    int16_t loaded;
    Found found;
};

TEST(Load, TheRecordCountIsTheLengthOver132RoundedDownAtMost100) {
    const std::vector<LengthCase> cases = {
        {0, 0, Found::kWhole},
        {131, 0, Found::kPartRecord},
        {132, 1, Found::kWhole},
        {300, 2, Found::kPartRecord},
        {13200, 100, Found::kWhole},
        {13200 + 1, 100, Found::kPartRecord},
        {101 * 132, 100, Found::kTooMany},
        {101 * 132 + 50, 100, Found::kTooMany},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
        CTempDir dir;
        const std::string path = dir / "students.bin";
        // 102 records are 13464 bytes, more than the longest case of 13382, so the cut always has
        // enough to take from.
        const std::string file = NumberedRecords(102).substr(0, c.bytes);
        WriteFile(path, file);

        CStudents store(path.c_str());
        EXPECT_EQ(store.ReadRecords(), c.loaded);
        EXPECT_EQ(store.m_nMaxStudents, c.loaded);
        EXPECT_EQ(TableBytes(store), file.substr(0, size_t(c.loaded) * sizeof(CStudent)));
        const COutcome found = store.LastReadStatus();
        // These three checks together pin down one answer, so a load that is not whole must name
        // the right kind and not merely fail.
        EXPECT_EQ(found.ok(), c.found == Found::kWhole);
        EXPECT_EQ(found.Is(COutcome::CKind::kTooMany), c.found == Found::kTooMany);
        EXPECT_EQ(found.Is(COutcome::CKind::kPartRecord), c.found == Found::kPartRecord);

        // A save drops the part record and whatever lay behind the hundredth.
        ASSERT_TRUE(store.WriteRecords().ok());
        EXPECT_EQ(ReadFile(path).size(), size_t(c.loaded) * sizeof(CStudent));
    }
}

// A return of 0 does not mean that the table is empty: both loads return 0 while the three old
// records stay. Only the status tells a missing file, which is ok, from a name that cannot be
// read.
TEST(Load, AFailedOpenLeavesTheTableAndTheCountAsTheyWere) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(3));
    CStudents store(path.c_str());
    ASSERT_EQ(store.ReadRecords(), 3);
    const CTableSnapshot before(store);

    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(store.ReadRecords(), 0);
    EXPECT_TRUE(before == CTableSnapshot(store));
    EXPECT_TRUE(store.LastReadStatus().ok());  // no file yet is no records, not a fault

    // The name is free because the file was unlinked above; a folder now stands in its place,
    // which is a real fault and not an absent file.
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_EQ(store.ReadRecords(), 0);
    EXPECT_TRUE(before == CTableSnapshot(store));
    EXPECT_EQ(store.LastReadStatus().systemCode(), os::kIsFolder);
}

// Loading must not create the file; it first appears with a save.
TEST(Load, NoFileLeavesANewStoreEmpty) {
    CTempDir dir;
    CStudents store((dir / "students.bin").c_str());
    EXPECT_EQ(store.ReadRecords(), 0);
    EXPECT_EQ(store.m_nMaxStudents, 0);
    EXPECT_FALSE(Exists(dir / "students.bin"));
}

TEST(Load, AShorterFileReplacesTheCountAndLeavesTheSlotsBehindIt) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(3));
    CStudents store(path.c_str());
    ASSERT_EQ(store.ReadRecords(), 3);

    const std::string shorter = NumberedRecord(9);
    WriteFile(path, shorter);
    EXPECT_EQ(store.ReadRecords(), 1);
    EXPECT_EQ(TableBytes(store), shorter);
    // Slots 1 and 2 still hold the second and third records of the earlier load, so m_nMaxStudents
    // alone says which slots count, and code must not read past it.
    const std::string behind(reinterpret_cast<const char*>(&store.m_studList[1]), 2 * sizeof(CStudent));
    EXPECT_EQ(behind, NumberedRecords(3).substr(sizeof(CStudent)));
}

TEST(FullTable, TheHundredthRecordFitsAndTheNextIsRefused) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    WriteFile(path, NumberedRecords(99));
    CStudents store(path.c_str());
    ASSERT_EQ(store.ReadRecords(), 99);

    ASSERT_TRUE(store.AddRecord("Last", 20, "One").ok());
    EXPECT_EQ(store.m_nMaxStudents, 100);
    const std::string full = ReadFile(path);
    EXPECT_EQ(full, NumberedRecords(99) + Record("Last", 20, "One"));

    // Taken with the table full, so the refused add is shown to change neither a slot nor the
    // count; the file is compared with its bytes from before the attempt.
    const CTableSnapshot before(store);
    COutcome status = store.AddRecord("Extra", 21, "None");
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.Is(COutcome::CKind::kFull));
    EXPECT_STREQ(status.Reason(), "the student list is full");
    EXPECT_TRUE(before == CTableSnapshot(store));
    EXPECT_EQ(ReadFile(path), full);
}

}  // namespace
