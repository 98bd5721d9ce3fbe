#include "screens/screen_parts.h"

#include <cstring>

#include "console/console.h"
#include "screens/screens.h"

void WriteAt(int column, int row, const char* text) {
    gotoxy(column, row);
    WriteText(text);
}

void DrawRule(int column, int row) {
    WriteAt(column, row, "___________________________________________");
}

void DrawHeading() {
    ClearScreen();
    WriteAt(10, 4, "Welcome to Student Database Application");
    DrawRule(10, 5);
}

namespace {

constexpr size_t kFieldSize = sizeof(CStudent::name);

// A word as typed, in UTF-8: room for as many characters as a field can
// hold in any set, however many bytes each takes in UTF-8.
constexpr size_t kTypedSize = CCharset::kUtf8PerByte * (kFieldSize - 1) + 1;

// Reads a word and puts it in the file's set, in `field`.
bool ReadFieldWord(char (&field)[kFieldSize]) {
    char typed[kTypedSize];
    const bool read = ReadWord(typed, sizeof typed);
    theFileCharset.FromUtf8(typed, strlen(typed), field, sizeof field);
    return read;
}

}  // namespace

void WriteFileText(const char (&field)[kFieldSize]) {
    char shown[CCharset::ShownSize(kFieldSize)];
    theFileCharset.ToUtf8(field, sizeof field, shown, sizeof shown);
    WriteText(shown);
}

bool ReadEntryForm(char (&name)[64], int16_t& age, char (&dept)[64]) {
    DrawHeading();
    WriteAt(10, 6, "Student Name: ");
    WriteAt(10, 7, "Age: ");
    WriteAt(10, 8, "Departement: ");
    DrawRule(10, 9);

    // All three reads are made even after one fails, so the cursor visits
    // every field as always; a failed read makes the later ones fail at once.
    gotoxy(23, 6);
    const bool nameRead = ReadFieldWord(name);
    gotoxy(17, 7);
    const bool ageRead = ReadWholeNumber(age);
    gotoxy(23, 8);
    const bool deptRead = ReadFieldWord(dept);
    return nameRead && ageRead && deptRead;
}

const char* InputFailureReason() {
    return InputFailureCause() == InputFailure::kNotANumber ? "not a number" : "end of input";
}

void WriteFailure(const char* prefix, const char* reason, const char* suffix) {
    WriteText(prefix);
    WriteText(" (");
    WriteText(reason);
    WriteText(")");
    WriteText(suffix);
}

void WriteChangeOutcome(const CStatus& status, const CChangeTexts& texts) {
    if (status.IsUnsynced()) {
        WriteFailure(texts.unsynced, status.Reason(), texts.suffix);
    } else if (!status.ok()) {
        WriteFailure(texts.notDone, status.Reason(), texts.suffix);
    } else if (texts.done != nullptr) {
        WriteText(texts.done);
        WriteText(texts.suffix);
    }
}

int16_t AskSerialNumber(const char* prompt) {
    const int digit = ViewRecordsToPick();
    WriteText(prompt);
    BeginLineWith(digit);
    int16_t serial = 0;
    ReadNumber(serial);
    return serial;
}

bool IsValidSerial(int16_t serial) {
    return serial >= 1 && serial <= theStudents.m_nMaxStudents;
}

namespace {

void ShowWaiting(bool waiting, void*) {
    WriteOnLastRow(waiting ? kWaitingForLock : "");
}

}  // namespace

CLockWait ScreenLockWait() {
    CLockWait wait;
    wait.notice = ShowWaiting;
    return wait;
}
