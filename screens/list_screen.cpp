#include <cctype>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "screens/screen_parts.h"
#include "screens/screens.h"
#include "text/display.h"

namespace {

// Rows the list takes besides its records: the heading, the header and its
// rule above them, the closing rule, a blank row and the caller's row below.
constexpr int kRowsAroundRecords = 10;

// The screen's width, at which a long line wraps.
constexpr int kScreenColumns = 80;

// Draws records `first` to `first + rows - 1` on a cleared screen, each with
// its serial number in the whole list, from row 8 on, and the closing rule
// below them. A name or department too long for its columns is cut, ending
// in "…". Rows below a terminal's screen are left to gotoxy, which ignores
// them.
void DrawPage(int16_t first, int16_t rows) {
    // A blank always parts a name from the age at column 33. A department
    // goes on to the screen's right edge, column 80, and no further, so it
    // never wraps onto the next record's row.
    constexpr int kNameColumns = 18;
    constexpr int kDeptColumns = 39;

    DrawHeading();
    WriteAt(10, 6, "SNo Student Name       Age    Department   ");
    DrawRule(10, 7);

    for (int16_t k = 0; k < rows; ++k) {
        const int16_t i = static_cast<int16_t>(first + k);
        const CStudent& student = theStudents.m_studList[i];
        const int row = 8 + k;
        gotoxy(10, row);
        WriteNumber(i + 1);
        gotoxy(14, row);
        WriteFileText(student.name, kNameColumns);
        gotoxy(33, row);
        WriteNumber(student.age);
        gotoxy(42, row);
        WriteFileText(student.dept, kDeptColumns);
    }
    DrawRule(10, 8 + rows);
}

// What the load before the list found, in a sentence for the row below the
// table, so that a table left empty or cut is never taken for the file's
// contents; nothing for a file read whole or one that does not exist yet.
// A sentence longer than the row wraps; returns how many rows the caller's
// text, which starts at column 10 of the next row, must move down so as not
// to cover it. A tail that wraps into the first nine columns leaves room.
int WriteLoadMessage(int row) {
    char notice[CStudents::kPathSize + 160];
    notice[0] = '\0';
    const COutcome own = theStudents.DataFolderStatus();
    const COutcome read = theStudents.LastReadStatus();
    if (own.Is(COutcome::CKind::kNotYoursAlone)) {
        // A data folder that others may write refuses every change, which
        // the user had better know before picking a record.
        (void)snprintf(notice, sizeof notice, "%s.", own.Detail());
        notice[0] =
            static_cast<char>(toupper(static_cast<unsigned char>(notice[0])));  // a sentence of its own
    } else if (read.ok()) {
        // Shown without its set, a file from another machine garbles its
        // names, and a change would mix two sets into it.
        if (!theFileCharset.IsSet() && !theStudents.TextsAreUtf8()) {
            (void)snprintf(notice, sizeof notice,
                           "The student file is not UTF-8: name its character set with --encoding.");
        }
    } else if (read.Is(COutcome::CKind::kTooMany)) {
        (void)snprintf(notice, sizeof notice,
                       "The student file holds more than 100 records; only the first 100 are shown.");
    } else if (read.Is(COutcome::CKind::kPartRecord)) {
        (void)snprintf(notice, sizeof notice,
                       "The student file ends in part of a record, which the next change drops.");
    } else {
        (void)snprintf(notice, sizeof notice, "The student file could not be read (%s).", read.Reason());
    }
    if (notice[0] == '\0') {
        return 0;
    }
    WriteAt(10, row, notice);
    const int columns = 9 + display::ColumnsIn(notice, strlen(notice));
    const int wrapped = (columns - 1) / kScreenColumns;
    const int tail = columns - wrapped * kScreenColumns;
    return wrapped > 0 && tail < 10 ? wrapped - 1 : wrapped;
}

// How many of the `left` records still to show the next page holds on a
// terminal of `screenRows` rows (0: no terminal, which takes them all).
int16_t RowsOnPage(int screenRows, int16_t left) {
    if (screenRows == 0 || kRowsAroundRecords + left <= screenRows) {
        return left;
    }
    return static_cast<int16_t>(screenRows > kRowsAroundRecords ? screenRows - kRowsAroundRecords : 1);
}

// A list taller than the terminal is shown a page at a time, each page but
// the last waiting for a key, so that no record runs off the screen before it
// can be read or picked. The terminal is measured for every page, so one made
// smaller at a pause gets pages that fit it. A script gets the whole list at
// once, as it cannot see the screen, and its lines are never taken as keys
// for pages. With `digitPicks`, a digit at a pause is the start of the serial
// number the caller asks for next: the list ends on that page, its pause row
// cleared for the caller's prompt, and the digit is returned; else kNoKey.
int ShowList(bool digitPicks) {
    theStudents.ReadRecords();  // show what the file holds now

    const int16_t count = theStudents.m_nMaxStudents;
    int16_t first = 0;
    int16_t rows = RowsOnPage(TerminalRows(), count);
    while (rows < count - first) {
        DrawPage(first, rows);
        gotoxy(10, kRowsAroundRecords + rows);
        WriteAtCursor("Records ");
        WriteNumber(first + 1);
        WriteAtCursor(" to ");
        WriteNumber(first + rows);
        WriteAtCursor(" of ");
        WriteNumber(count);
        WriteAtCursor(". Press any key for more: ");
        const int key = getch();
        if (digitPicks && key >= '0' && key <= '9') {
            EraseRow(kRowsAroundRecords + rows);
            gotoxy(10, kRowsAroundRecords + rows);
            return key;
        }
        first = static_cast<int16_t>(first + rows);
        rows = RowsOnPage(TerminalRows(), static_cast<int16_t>(count - first));
    }
    DrawPage(first, rows);
    const int wrapped = WriteLoadMessage(9 + rows);
    gotoxy(10, kRowsAroundRecords + rows + wrapped);
    return kNoKey;
}

}  // namespace

void ViewRecords() {
    ShowList(false);
}

int ViewRecordsToPick() {
    return ShowList(true);
}
