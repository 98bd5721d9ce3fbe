#include "console/console.h"
#include "screens/screen_parts.h"
#include "screens/screens.h"

// The store the design names (see screens.h).
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
CStudents theStudents("c:\\students.bin");
// Chosen once for the whole run (see screens.h).
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
CCharset theFileCharset;

int16_t DisplayMainMenu() {
    DrawHeading();
    WriteAt(10, 6, "1. Add Student Record");
    WriteAt(10, 7, "2. Edit Student Record");
    WriteAt(10, 8, "3. View Student Record");
    WriteAt(10, 9, "4. Delete Student Record");
    WriteAt(10, 10, "5. Exit");
    DrawRule(10, 11);
    WriteAt(10, 13, "Enter your Selection: ");

    int16_t choice = -1;
    ReadNumber(choice);
    return choice;
}

// Every change is saved as it is made, so leaving the menu has nothing left
// to save.
int RunMainMenu(std::chrono::milliseconds lockGiveUpAfter) {
    theStudents.SetLockWait(ScreenLockWait(lockGiveUpAfter));
    theStudents.SetTextsInUtf8(!theFileCharset.IsSet());
    theStudents.ReadRecords();

    for (;;) {
        const int16_t selection = DisplayMainMenu();
        switch (selection) {
        case 1:
            InputRecords();
            break;
        case 2:
            EditRecords();
            break;
        case 3:
            ViewRecords();
            // "Manu" is the program's own text, kept as users and scripts know it.
            WriteAtCursor("Press any key to return to Main Manu: ");
            getch();
            break;
        case 4:
            DeleteRecords();
            break;
        default:
            // The console sends what it still holds at the run's end.
            return ScriptToldOfFailure() ? 1 : 0;
        }
    }
}
