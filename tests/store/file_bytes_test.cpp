// The student file's bytes after each kind of change, and files written by
// other programs loading byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/students.h"
#include "store_test_support.h"

namespace {

using Change = std::function<COutcome(CStudents&)>;

// The lambda copies its arguments, because it runs long after the temporaries in the case table
// are gone; c_str() is taken only when the change is applied.
Change Add(const std::string& name, int16_t age, const std::string& dept) {
    return [=](CStudents& s) {
        return s.AddRecord(name.c_str(), age, dept.c_str());
    };
}
// Positions count from 0, here and in Delete, so Edit(0, ...) changes the first record.
Change Edit(int16_t pos, const std::string& name, int16_t age, const std::string& dept) {
    return [=](CStudents& s) {
        return s.EditRecord(pos, name.c_str(), age, dept.c_str());
    };
}
// Later records move down one place: Delete(0) on A, B, C leaves B at 0 and C at 1, so a position
// in a following change refers to the shifted table.
Change Delete(int16_t pos) {
    return [=](CStudents& s) {
        return s.DeleteRecord(pos);
    };
}

// With its closing NUL this takes up 64 bytes, the longest name that fits without being cut.
const std::string kName63(63, 'n');

// The changes run in order on a store with no file yet; an empty list of records means that the
// file exists with no bytes in it.
struct FileCase {
    const char* what;
    std::vector<Change> changes;
    std::vector<std::string> records;  // the file afterwards
};

TEST(FileBytes, ChangesLeaveExactlyTheTableInTheFile) {
    const std::vector<FileCase> cases = {
        {"the first add creates the file with one record",
         {Add("Ann", 20, "Math")},
         {Record("Ann", 20, "Math")}},
        {"age -1", {Add("Bob", -1, "Art")}, {Record("Bob", -1, "Art")}},
        {"ages at the ends of 16 bits",
         {Add("Max", 32767, "A"), Add("Min", -32768, "B")},
         {Record("Max", 32767, "A"), Record("Min", -32768, "B")}},
        {"a 63-byte name fills its field, NUL in the last byte",
         {Add(kName63, 300, "Physics")},
         {Record(kName63, 300, "Physics")}},
        {"an edit replaces all three fields of its record only",
         {Add("Ann", 20, "Math"), Add("Bob", -1, "Art"), Edit(0, "Cyd", 7, "Law")},
         {Record("Cyd", 7, "Law"), Record("Bob", -1, "Art")}},
        {"deleting the first of three keeps the order",
         {Add("A", 20, "x"), Add("B", 20, "y"), Add("C", 20, "z"), Delete(0)},
         {Record("B", 20, "y"), Record("C", 20, "z")}},
        {"deleting the middle one closes the gap",
         {Add("A", 20, "x"), Add("B", 20, "y"), Add("C", 20, "z"), Delete(1)},
         {Record("A", 20, "x"), Record("C", 20, "z")}},
        {"deleting the last one moves nothing",
         {Add("A", 20, "x"), Add("B", 20, "y"), Add("C", 20, "z"), Delete(2)},
         {Record("A", 20, "x"), Record("B", 20, "y")}},
        {"deleting the only record leaves an empty file", {Add("A", 20, "x"), Delete(0)}, {}},
        {"an add into a slot that held a longer text zeroes the old tail",
         {Add("Bartholomew Featherstonehaugh", 20, "Mechanical Engineering"), Delete(0), Add("Al", 7, "Art")},
         {Record("Al", 7, "Art")}},
        {"an edit to a shorter text zeroes the old tail",
         {Add("Bartholomew Featherstonehaugh", 20, "Mechanical Engineering"), Edit(0, "Al", 7, "Art")},
         {Record("Al", 7, "Art")}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        CStudents store((dir / "students.bin").c_str());
        for (const Change& change : c.changes) {
            COutcome status = change(store);
            ASSERT_TRUE(status.ok()) << status.Reason();
        }
        // Records lie end to end with no header, separator or count, so joining them gives the
        // whole file.
        std::string expected;
        for (const std::string& r : c.records) {
            expected += r;
        }
        EXPECT_EQ(ReadFile(dir / "students.bin"), expected);
        // The table is compared as raw bytes too, so text left behind a shorter name or department
        // would show up even if the file were right.
        EXPECT_EQ(TableBytes(store), expected);
        EXPECT_EQ(store.m_nMaxStudents, int16_t(c.records.size()));
    }
}

// Bytes another program wrote, with texts that have no NUL and bytes behind
// a NUL that mean nothing here.
std::string ForeignFile() {
    std::string file(2 * sizeof(CStudent), '\0');
    // The values run from 1 to 251 and are never 0, so no text ends by chance: byte 0 is 1, and
    // byte 7 is 259 % 251 + 1 = 9. As 37 and 251 share no factor, the pattern repeats only after
    // 251 bytes, which makes the two records differ.
    for (size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<char>(i * 37 % 251 + 1);
    }
    // Set after the loop, which would otherwise overwrite it; the first name is then five bytes
    // long.
    file[5] = '\0';  // a short name with junk behind its NUL
    return file;
}

TEST(FileBytes, AFileFromAnotherProgramLoadsAndSavesByteForByte) {
    CTempDir dir;
    const std::string path = dir / "students.bin";
    const std::string foreign = ForeignFile();
    WriteFile(path, foreign);

    CStudents store(path.c_str());
    ASSERT_EQ(store.ReadRecords(), 2);
    EXPECT_EQ(TableBytes(store), foreign);

    // Saving without a change must not tidy anything: the junk behind the NUL and the texts
    // without one go back as they came.
    ASSERT_TRUE(store.WriteRecords().ok());
    EXPECT_EQ(ReadFile(path), foreign);

    // A change to one record leaves every byte of the other as it was.
    ASSERT_TRUE(store.EditRecord(1, "Dee", 20, "Math").ok());
    // The first 132 bytes are still the foreign ones, while the edited record is written afresh
    // with none of its old junk.
    EXPECT_EQ(ReadFile(path), foreign.substr(0, sizeof(CStudent)) + Record("Dee", 20, "Math"));
}

}  // namespace
