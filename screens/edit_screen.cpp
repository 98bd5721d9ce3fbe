#include "console/console.h"
#include "screens/screen_parts.h"
#include "screens/screens.h"

void EditRecords() {
    const int64_t m = AskSerialNumber("Enter the serial number you want to edit: ");

    // The message goes to row 12 whatever the list's length, over the list if
    // it reaches that far.
    if (!IsValidSerial(m)) {
        WriteAt(10, 12, "Invalid Entry. Press any key to return to Main Menu");
        TellScriptOfInvalidEntry("record not saved");
        getch();
        return;
    }

    char name[64];
    char dept[64];
    int16_t age = 0;
    char why[kReasonSize];
    const bool filledIn = ReadEntryForm(name, age, dept, why);

    // A form cut short keeps the record as it was: an edit replaces all
    // three fields, and half a form would blank the rest.
    gotoxy(10, 12);
    if (!filledIn) {
        WriteNotSaved(why, ". Press any key to return to Main Menu");
    } else {
        WriteChangeOutcome(theStudents.EditRecord(static_cast<int16_t>(m - 1), name, age, dept),
                           {"Record updated", "Record updated, but not yet safe on disk", "Record not saved",
                            "record not saved", ". Press any key to return to Main Menu"});
    }
    getch();
}
