// Shared steps of the screen tests: the program's fixed texts, starting at the
// main menu, and student-file fixtures.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "repeated.h"
#include "student_file.h"
#include "terminal_session.h"

namespace e2e {

inline constexpr std::string_view kTitle = "Welcome to Student Database Application";
inline constexpr std::string_view kRule = "___________________________________________";
inline constexpr std::string_view kMenuPrompt = "Enter your Selection: ";
inline constexpr std::string_view kListHeader = "SNo Student Name       Age    Department   ";
inline constexpr std::string_view kBackToMenu = "Press any key to return to Main Manu: ";
inline constexpr std::string_view kAddAnother = "Do you want to add another record (Y/N)? ";
inline constexpr std::string_view kInvalidEntry = "Invalid Entry. Press any key to return to Main Menu";
inline constexpr std::string_view kEditPrompt = "Enter the serial number you want to edit: ";
inline constexpr std::string_view kDeletePrompt = "Enter the serial number you want to delete: ";

// True once the main menu is drawn and waits for a choice.
inline testing::AssertionResult AtMenu(ProgramOnTerminal& t) {
    if (!t.waitForText(10, 13, kMenuPrompt) || !t.waitForRead(ReadMode::Line) ||
        !t.waitForCursor(10 + static_cast<int>(kMenuPrompt.size()), 13)) {
        return testing::AssertionFailure() << "no main menu waiting for a choice\n" << t.screen();
    }
    return testing::AssertionSuccess();
}

// Shows the list of `count` records from the menu; waits for its closing
// prompt.
inline testing::AssertionResult ShowList(ProgramOnTerminal& t, size_t count) {
    if (!t.enterLine("3")) {
        return testing::AssertionFailure() << "cannot choose 3";
    }
    const int promptRow = 10 + static_cast<int>(count);
    if (!t.waitForText(10, promptRow, kBackToMenu) || !t.waitForRead(ReadMode::Key)) {
        return testing::AssertionFailure() << "no list prompt on row " << promptRow << "\n" << t.screen();
    }
    return testing::AssertionSuccess();
}

// Fills the form from the menu and waits for the "add another" question.
// The terminal may echo the tail of a long typed line after the program has
// already moved on, so the question is looked for anywhere on its row.
inline testing::AssertionResult AddFromMenu(ProgramOnTerminal& t, std::string_view name, std::string_view age,
                                            std::string_view dept) {
    if (!t.enterLine("1")) {
        return testing::AssertionFailure() << "cannot choose 1";
    }
    return testing::AssertionResult(t.waitForText(10, 6, "Student Name: ")) && t.enterLine(name) &&
                   t.enterLine(age) && t.enterLine(dept) && t.waitForRead(ReadMode::Key) &&
                   t.waitFor([&] { return t.row(11).find(kAddAnother) != std::string::npos; })
               ? testing::AssertionSuccess()
               : testing::AssertionFailure() << "the form did not ask to add another\n"
                                             << t.screen();
}

// Writes the student file (when `records` is given), starts the program and
// waits for its menu.
inline testing::AssertionResult StartAtMenu(ProgramOnTerminal& t,
                                            const std::vector<StudentRecord>* records = nullptr,
                                            const StartOptions& options = {}) {
    if (records != nullptr && !t.writeStudentFile(studentFileBytes(*records))) {
        return testing::AssertionFailure() << "cannot write the student file";
    }
    if (!t.start(options)) {
        return testing::AssertionFailure() << "cannot start the program";
    }
    return AtMenu(t);
}

// Runs the program behind `script`, a shell script that ends by running
// the program ("$0"), so a test can change what the program starts with.
// Arguments added to `args` go to the program.
inline StartOptions Wrapped(const std::string& script) {
    StartOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", script + "; exec \"$0\" \"$@\"", STUDENTDB_PROGRAM};
    return options;
}

// `count` distinct records: Name1 18 Dept1, Name2 19 Dept2, ...
inline std::vector<StudentRecord> NumberedRecords(int count) {
    std::vector<StudentRecord> records;
    for (int i = 1; i <= count; ++i) {
        records.push_back({"Name" + std::to_string(i), 17 + i, "Dept" + std::to_string(i)});
    }
    return records;
}

// The row the list draws for `record` with serial number `serial`, blanks
// behind it dropped: each value at its column, written over what came before.
inline std::string ListedRow(int serial, const StudentRecord& record) {
    std::string row = std::string(9, ' ') + std::to_string(serial);
    row.resize(13, ' ');
    row += record.name;
    row.resize(32, ' ');
    row += std::to_string(record.age);
    row.resize(41, ' ');
    row += record.dept;
    return row;
}

// The text that ends every page of the list but the last.
inline std::string PagePause(int first, int last, int count) {
    return "Records " + std::to_string(first) + " to " + std::to_string(last) + " of " +
           std::to_string(count) + ". Press any key for more: ";
}

// Answers every pause of a list of `count` records on this terminal with a
// key, so that the last page, where the caller's text goes, is drawn next.
inline testing::AssertionResult PressThroughPages(ProgramOnTerminal& t, int count) {
    const int perPage = std::max(1, t.rows() - 10);
    if (10 + count <= t.rows()) {
        return testing::AssertionSuccess();
    }
    for (int first = 0; count - first > perPage; first += perPage) {
        if (!t.waitForText(10, 10 + perPage, PagePause(first + 1, first + perPage, count)) ||
            !t.waitForRead(ReadMode::Key) || !t.pressKey("x")) {
            return testing::AssertionFailure() << "no pause after record " << first + perPage << "\n"
                                               << t.screen();
        }
    }
    return testing::AssertionSuccess();
}

// The records of the student file; empty when it is absent.
inline std::vector<StudentRecord> RecordsInFile(const ProgramOnTerminal& t) {
    return parseStudentFile(t.readStudentFile().value_or(""));
}

// Everything in the student folder but the student file: temporary files
// that a save left behind.
inline std::vector<std::string> LeftoversIn(const ProgramOnTerminal& t) {
    const std::filesystem::path folder = std::filesystem::path(t.studentFilePath()).parent_path();
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename() != "students.bin")
            names.push_back(entry.path().filename().string());
    }
    return names;
}

// The screen's rows from `row` on, one after the other, so that a message
// the terminal wrapped at the right edge reads whole.
inline std::string RowsFrom(const ProgramOnTerminal& t, int row) {
    std::string all;
    for (int r = row; r <= t.rows(); ++r) {
        all += t.row(r);
    }
    return all;
}

// True when `text` stands anywhere on the screen, wrapped or not.
inline bool Shows(const ProgramOnTerminal& t, std::string_view text) {
    return RowsFrom(t, 1).find(text) != std::string::npos;
}

// True when `text` starts at (column, row), running on into the rows below
// where the terminal wrapped it.
inline bool ShowsAt(const ProgramOnTerminal& t, int column, int row, std::string_view text) {
    return RowsFrom(t, row).compare(static_cast<size_t>(column - 1), text.size(), text) == 0;
}

// The spare file that the program keeps beside the student file from its
// first save until it ends.
inline const std::string kSpareName = ".students.bin.spare";

// What a save left in the student folder while the program still runs: the
// leftovers but the spare.
inline std::vector<std::string> TempFilesIn(const ProgramOnTerminal& t) {
    std::vector<std::string> names = LeftoversIn(t);
    std::erase(names, kSpareName);
    return names;
}

// The name as the list shows it on `row`: columns 14 to 32, before the
// age, blanks behind it dropped.
inline std::string ListedName(const ProgramOnTerminal& t, int row) {
    std::string name = t.cells(14, row, 19);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// The first row holding `text`, or 0.
inline int RowHolding(const ProgramOnTerminal& t, std::string_view text) {
    for (int r = 1; r <= t.rows(); ++r) {
        if (t.row(r).find(text) != std::string::npos)
            return r;
    }
    return 0;
}

}  // namespace e2e
