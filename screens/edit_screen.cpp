#include "console/console.h"
#include "screens/screen_parts.h"
#include "screens/screens.h"

void EditRecords() {
    const int16_t m = AskSerialNumber("Enter the serial number you want to edit: ");

    // The message goes to row 12 whatever the list's length, over the list if
    // it reaches that far.
    if (!IsValidSerial(m)) {
        WriteAt(10, 12, "Invalid Entry. Press any key to return to Main Menu");
        getch();
        return;
    }

    char name[64];
    char dept[64];
    int16_t age = 0;  // what a failed age read stores
    ReadEntryForm(name, age, dept);

    const CStatus status = theStudents.EditRecord(m - 1, name, age, dept);
    gotoxy(10, 12);
    if (status.ok()) {
        WriteText("Record updated. Press any key to return to Main Menu");
    } else {
        WriteFailure("Record not saved", status.Reason(), ". Press any key to return to Main Menu");
    }
    getch();
}
