#include "console/console.h"
#include "screens/screen_parts.h"
#include "screens/screens.h"

// No confirmation: a valid serial number deletes at once. The message is not
// placed: it follows wherever the typed line left the cursor, or the prompt
// itself when the number was already waiting on the menu's line.
void DeleteRecords() {
    const int64_t m = AskSerialNumber("Enter the serial number you want to delete: ");

    if (!IsValidSerial(m)) {
        WriteAtCursor("Invalid Entry. Press any key to return to Main Menu");
        TellScriptOfInvalidEntry("record not deleted");
    } else {
        WriteChangeOutcome(
            theStudents.DeleteRecord(static_cast<int16_t>(m - 1)),
            {"Record deleted", "Record deleted, but not yet safe on disk", "Record not deleted",
             "record not deleted", ". Press any key to return to Main Menu"});
    }
    getch();
}
