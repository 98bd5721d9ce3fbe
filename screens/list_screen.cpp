#include "console/console.h"
#include "screens/screen_parts.h"
#include "screens/screens.h"

// Values are written where they fall, neither cut nor padded: a long name runs
// on until the age overwrites it at column 33. Rows below the screen are left
// to gotoxy, which ignores them, so a long list is not paged.
void ViewRecords() {
    theStudents.ReadRecords();  // show what the file holds now

    DrawHeading();
    WriteAt(10, 6, "SNo Student Name       Age    Department   ");
    DrawRule(10, 7);

    const int16_t count = theStudents.m_nMaxStudents;
    for (int16_t i = 0; i < count; ++i) {
        const CStudent& student = theStudents.m_studList[i];
        const int row = 8 + i;
        gotoxy(10, row);
        WriteNumber(i + 1);
        gotoxy(14, row);
        WriteFileText(student.name);
        gotoxy(33, row);
        WriteNumber(student.age);
        gotoxy(42, row);
        WriteFileText(student.dept);
    }
    DrawRule(10, 8 + count);
    gotoxy(10, 10 + count);
}
