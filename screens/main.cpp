#include "console/console.h"
#include "screens/screens.h"

// The command line is not read. Every change is saved as it is made, so
// leaving the menu has nothing left to save.
int main() {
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
            WriteText("Press any key to return to Main Manu: ");
            getch();
            break;
        case 4:
            DeleteRecords();
            break;
        default:
            return 0;  // the console sends what it still holds at exit
        }
    }
}
