/*
 * Repeats an entry form, adding each completed one to theStudents at once, until the answer is
 * neither Y nor y or the table is full.
 */
#include "console/console.h"
#include "screens/screen_parts.h"
#include "screens/screens.h"

void InputRecords() {
    char name[64];
    char dept[64];
    int16_t age = 0;
    int ch;

    do {
        // Tested before every form, so that nobody types a record that has no slot: with 99 held,
        // one more can be added, and answering Y after it ends here.
        if (theStudents.m_nMaxStudents >= CStudents::kCapacity) {
            DrawHeading();
            WriteAt(10, 6, "The student list is full (100 records). Press any key to return to Main Menu");
            TellScriptOfFailure("record not saved: the student list is full (100 records)");
            getch();
            return;
        }

        // At the end of input every further pass fails the same way, so
        // answering Y again saves nothing either.
        char why[kReasonSize];
        if (!ReadEntryForm(name, age, dept, why)) {
            gotoxy(10, 10);
            WriteNotSaved(why, ".");
        } else if (const COutcome status = theStudents.AddRecord(name, age, dept);
                   status.saved() != CSaved::kSaved) {
            gotoxy(10, 10);
            // The first text is null because kSaved never reaches this branch: a plain success
            // shows only the question below.
            WriteChangeOutcome(status, {nullptr, "Record saved, but not yet safe on disk", "Record not saved",
                                        "record not saved", "."});
        }

        WriteAt(10, 11, "Do you want to add another record (Y/N)? ");
        ch = getch();
    } while (ch == 'Y' || ch == 'y');
}
