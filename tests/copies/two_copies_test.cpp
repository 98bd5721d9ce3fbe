// Two copies of the program on one student file: copy A waits at a prompt
// on its terminal while copy B runs a whole session through a pipe; then A
// makes its change. A's change is made to what the file holds by then, and
// refused where the record it chose is no longer as it was listed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_waits.h"
#include "screens_fixture.h"

namespace e2e {
namespace {

const StudentRecord kTyped = {"Zed", 30, "Art"};  // what A types
const StudentRecord kBob = {"Bob", 40, "Bio"};    // what B adds
const StudentRecord kEve = {"Eve", 50, "Law"};    // what B's edits type

const std::string kBobAdds = "1\nBob\n40\nBio\nn\n5\n";
std::string EditsTo(int serial) {
    return "2\n" + std::to_string(serial) + "\nEve\n50\nLaw\n\n5\n";
}
std::string Deletes(int serial) {
    return "4\n" + std::to_string(serial) + "\n\n5\n";
}

std::vector<StudentRecord> Table(int count, std::vector<std::pair<size_t, StudentRecord>> replaced = {},
                                 std::vector<size_t> removed = {}, std::vector<StudentRecord> added = {}) {
    std::vector<StudentRecord> table = NumberedRecords(count);
    for (const auto& [at, record] : replaced) {
        table[at] = record;
    }
    for (auto at = removed.rbegin(); at != removed.rend(); ++at) {
        table.erase(table.begin() + static_cast<long>(*at));
    }
    table.insert(table.end(), added.begin(), added.end());
    return table;
}

// What copy A does, and where it waits while B runs.
enum class Held {
    AtMenuAfterList,  // it listed, went back to the menu, then adds
    AtAddForm,        // the add form waits for the name
    AtEditSerial,     // the edit screen's list waits for the serial number
    AtDeleteSerial,   // the delete screen's list waits for the serial number
};

struct Interleaving {
    const char* name;
    int records;  // NumberedRecords(records) to begin with
    Held held;
    int serial;         // what A picks on the edit or delete screen
    std::string other;  // B's whole session
    // What A's screen then says, at (column, row); column 0: anywhere.
    int column;
    int row;
    std::string said;
    std::vector<StudentRecord> after;
};

void PrintTo(const Interleaving& c, std::ostream* out) {
    *out << c.name;
}

const std::string kUpdated = "Record updated. Press any key to return to Main Menu";
const std::string kDeleted = "Record deleted. Press any key to return to Main Menu";
const std::string kEditChanged =
    "Record not saved (changed by another program). Press any key to return to Main Menu";
const std::string kDeleteChanged =
    "Record not deleted (changed by another program). Press any key to return to Main Menu";

const Interleaving kInterleavings[] = {
    {"AddAfterAListAndAnotherCopysAdd", 2, Held::AtMenuAfterList, 0, kBobAdds, 10, 11,
     "Do you want to add another record (Y/N)? ", Table(2, {}, {}, {kBob, kTyped})},
    {"AddWhileAnotherCopyAdds", 2, Held::AtAddForm, 0, kBobAdds, 10, 11,
     "Do you want to add another record (Y/N)? ", Table(2, {}, {}, {kBob, kTyped})},
    {"AddWhenAnotherCopyTookTheLastPlace", 99, Held::AtAddForm, 0, kBobAdds, 10, 10,
     "Record not saved (the student list is full).", Table(99, {}, {}, {kBob})},
    {"EditAfterAnotherCopysAdd", 3, Held::AtEditSerial, 2, kBobAdds, 10, 12, kUpdated,
     Table(3, {{1, kTyped}}, {}, {kBob})},
    {"EditAfterAnotherCopyEditedAnotherRecord", 3, Held::AtEditSerial, 2, EditsTo(3), 10, 12, kUpdated,
     Table(3, {{1, kTyped}, {2, kEve}})},
    {"EditOfARecordAnotherCopyEdited", 3, Held::AtEditSerial, 2, EditsTo(2), 10, 12, kEditChanged,
     Table(3, {{1, kEve}})},
    {"EditAfterAnotherCopyDeletedARecordBeforeIt", 3, Held::AtEditSerial, 2, Deletes(1), 10, 12, kEditChanged,
     Table(3, {}, {0})},
    {"DeleteAfterAnotherCopyEditedAnotherRecord", 3, Held::AtDeleteSerial, 1, EditsTo(3), 0, 0, kDeleted,
     Table(3, {{2, kEve}}, {0})},
    {"DeleteOfARecordAnotherCopyDeleted", 3, Held::AtDeleteSerial, 2, Deletes(2), 0, 0, kDeleteChanged,
     Table(3, {}, {1})},
    {"DeleteOfARecordAnotherCopyEdited", 3, Held::AtDeleteSerial, 3, EditsTo(3), 0, 0, kDeleteChanged,
     Table(3, {{2, kEve}})},
};

// From the menu to the prompt where A waits.
testing::AssertionResult Hold(ProgramOnTerminal& t, const Interleaving& c) {
    const int listEnd = 10 + c.records;
    switch (c.held) {
    case Held::AtMenuAfterList:
        if (ShowList(t, static_cast<size_t>(c.records)) && t.pressKey("x") && AtMenu(t) && t.enterLine("1") &&
            t.waitForText(10, 6, "Student Name: ") && t.waitForRead(ReadMode::Line))
            return testing::AssertionSuccess();
        break;
    case Held::AtAddForm:
        if (t.enterLine("1") && t.waitForText(10, 6, "Student Name: ") && t.waitForRead(ReadMode::Line))
            return testing::AssertionSuccess();
        break;
    case Held::AtEditSerial:
        if (t.enterLine("2") && t.waitForText(10, listEnd, kEditPrompt) && t.waitForRead(ReadMode::Line))
            return testing::AssertionSuccess();
        break;
    case Held::AtDeleteSerial:
        if (t.enterLine("4") && t.waitForText(10, listEnd, kDeletePrompt) && t.waitForRead(ReadMode::Line))
            return testing::AssertionSuccess();
        break;
    }
    return testing::AssertionFailure() << "A did not reach its prompt\n" << t.screen();
}

class TwoCopies : public testing::TestWithParam<Interleaving> {};

TEST_P(TwoCopies, OneChangesTheFileWhileTheOtherWaitsAtAPrompt) {
    const Interleaving& c = GetParam();
    ProgramOnTerminal t;
    const std::vector<StudentRecord> start = NumberedRecords(c.records);
    ASSERT_TRUE(StartAtMenu(t, &start));
    ASSERT_TRUE(Hold(t, c));

    const auto other = t.runCommand({}, c.other);
    ASSERT_TRUE(other.has_value()) << "B did not run to its end";
    ASSERT_EQ(other->status, ExitStatus::exited(0));

    if (c.serial != 0) {
        ASSERT_TRUE(t.enterLine(std::to_string(c.serial)));
    }
    if (c.held != Held::AtDeleteSerial) {
        ASSERT_TRUE(t.enterLine(kTyped.name) && t.enterLine(std::to_string(kTyped.age)) &&
                    t.enterLine(kTyped.dept));
    }
    ASSERT_TRUE(t.waitForRead(ReadMode::Key)) << t.screen();
    ASSERT_TRUE(t.waitFor([&] {
        return c.column == 0 ? Shows(t, c.said) : ShowsAt(t, c.column, c.row, c.said);
    })) << "no \""
        << c.said << "\"\n"
        << t.screen();
    EXPECT_EQ(RecordsInFile(t), c.after);

    // The table in memory is the file: after a refused add to a full file,
    // the next pass of the add screen knows it is full.
    if (c.after.size() == 100) {
        ASSERT_TRUE(t.pressKey("y"));
        EXPECT_TRUE(t.waitForText(10, 6, "The student list is full (100 records).")) << t.screen();
        ASSERT_TRUE(t.waitForRead(ReadMode::Key));
    }
    ASSERT_TRUE(t.pressKey("n"));
    ASSERT_TRUE(AtMenu(t));
    ASSERT_TRUE(t.enterLine("5"));
    EXPECT_EQ(t.waitForExit(), ExitStatus::exited(0));
    EXPECT_EQ(LeftoversIn(t), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Interleavings, TwoCopies, testing::ValuesIn(kInterleavings),
                         [](const testing::TestParamInfo<Interleaving>& param) { return param.param.name; });

}  // namespace
}  // namespace e2e
