#include "screens/screen_parts.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "screens/screens.h"
#include "text/display.h"

void WriteAt(int column, int row, const char* text) {
    gotoxy(column, row);
    WriteAtCursor(text);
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

// Puts a reason in `why`, printf style, unless it holds one already: a
// form names its first fault. A reason cut at the buffer's end still reads.
// NOLINTNEXTLINE(cert-dcl50-cpp): a printf-style front to vsnprintf; the compiler checks its formats.
__attribute__((format(printf, 2, 3))) void SetReason(char (&why)[kReasonSize], const char* format, ...) {
    if (why[0] != '\0') {
        return;
    }
    va_list args;
    va_start(args, format);
    (void)vsnprintf(why, sizeof why, format, args);
    va_end(args);
}

// The most columns of a typed word that a message shows.
constexpr int kWordColumns = 20;

// Reads a word and puts it in the file's set, in `field`. A word that does
// not go into the field whole, character for character, is refused with
// the reason in `why`, as import refuses such a text: nothing typed is cut
// or replaced in silence.
bool ReadFieldWord(char (&field)[kFieldSize], const char* label, char (&why)[kReasonSize]) {
    char typed[kTypedSize];
    if (!ReadWord(typed, sizeof typed)) {
        SetReason(why, "end of input");
        return false;
    }
    const size_t length = strlen(typed);
    const CConversion conversion = theFileCharset.FromUtf8(typed, length, field, sizeof field);
    // A word that filled the buffer was cut there, and no set takes a
    // character of UTF-8 in less than a byte.
    if (conversion.cut || length + CCharset::kUtf8PerByte >= sizeof typed) {
        SetReason(why, "the %s is longer than 63 bytes%s%s", label, theFileCharset.IsSet() ? " in " : "",
                  theFileCharset.Name());
        return false;
    }
    if (conversion.invalid) {
        SetReason(why, "the %s is not valid UTF-8", label);
        return false;
    }
    if (conversion.lacking) {
        SetReason(why, "the %s holds a character that %s lacks", label, theFileCharset.Name());
        return false;
    }
    return true;
}

// Reads the age; after a word that is no number, the input goes on with
// the next line, and the message names the word.
bool ReadAge(int16_t& age, char (&why)[kReasonSize]) {
    if (ReadWholeNumber(age)) {
        return true;
    }
    if (InputFailureCause() != InputFailure::kNotANumber) {
        SetReason(why, "end of input");
        return false;
    }
    LeaveFailedState();
    char word[kShownWordSize];
    ShownWord(LastNumberWord(), word);
    SetReason(why, "the age \"%s\" is not a number", word);
    return false;
}

}  // namespace

void ShownWord(const char* typed, char (&shown)[kShownWordSize]) {
    char filtered[kShownWordBytes];
    const size_t length = strnlen(typed, sizeof filtered);
    memcpy(filtered, typed, length);
    const display::Fit fit =
        display::FitInColumns(filtered, display::ShowInPlace(filtered, length), kWordColumns, 0);
    // "...": the message is ASCII around the word, and says it so.
    (void)snprintf(shown, sizeof shown, "%.*s%s", static_cast<int>(fit.size), filtered, fit.cut ? "..." : "");
}

void WriteFileText(const char (&field)[kFieldSize], int columns) {
    char shown[CCharset::ShownSize(kFieldSize)];
    const CConversion converted = theFileCharset.ToUtf8(field, sizeof field, shown, sizeof shown);
    // The console filters the part written as it filters the whole: a fit
    // ends between two pieces of its filter.
    const display::Fit fit = display::FitInColumns(shown, converted.length, columns);
    WriteAtCursor(shown, fit.size);
    if (fit.cut) {
        WriteAtCursor("\xE2\x80\xA6");  // "…", one column
    }
}

bool ReadEntryForm(char (&name)[64], int16_t& age, char (&dept)[64], char (&why)[kReasonSize]) {
    DrawHeading();
    WriteAt(10, 6, "Student Name: ");
    WriteAt(10, 7, "Age: ");
    WriteAt(10, 8, "Departement: ");  // the program's own spelling, kept as users know it
    DrawRule(10, 9);

    // A text the field cannot take is refused only once the form is
    // filled in, so the lines typed for the other fields stay with the
    // form. An input that fails ends the form at once: at its end there is
    // nothing more to read, and after a word that is no number the user has
    // the message to read before typing on.
    why[0] = '\0';
    gotoxy(23, 6);
    if (!ReadFieldWord(name, "name", why) && InputFailed()) {
        return false;
    }
    gotoxy(17, 7);
    if (!ReadAge(age, why)) {
        return false;
    }
    gotoxy(23, 8);
    if (!ReadFieldWord(dept, "department", why) && InputFailed()) {
        return false;
    }
    // A second word would be lost with the rest of the line.
    if (!AtLineEnd()) {
        DropInputLine();
        SetReason(why, "the department is one word");
    }
    return why[0] == '\0';
}

void WriteFailure(const char* prefix, const char* reason, const char* suffix) {
    WriteAtCursor(prefix);
    WriteAtCursor(" (");
    WriteAtCursor(reason);
    WriteAtCursor(")");
    WriteAtCursor(suffix);
}

void WriteNotSaved(const char* reason, const char* suffix) {
    WriteFailure("Record not saved", reason, suffix);
    TellScriptOfFailure("record not saved: %s", reason);
}

void WriteChangeOutcome(const COutcome& outcome, const CChangeTexts& texts) {
    switch (outcome.saved()) {
    case CSaved::kSaved:
        if (texts.done != nullptr) {
            WriteAtCursor(texts.done);
            WriteAtCursor(texts.suffix);
        }
        break;
    case CSaved::kUnsynced:
        WriteFailure(texts.unsynced, outcome.Reason(), texts.suffix);
        break;
    case CSaved::kNotSaved:
        WriteFailure(texts.notDone, outcome.Reason(), texts.suffix);
        TellScriptOfFailure("%s: %s", texts.scriptNotDone, outcome.Reason());
        break;
    }
}

// A word that is no number costs its line only, as on the forms.
int64_t AskSerialNumber(const char* prompt) {
    const int digit = ViewRecordsToPick();
    WriteAtCursor(prompt);
    BeginLineWith(digit);
    int64_t serial = 0;
    if (!ReadExactNumber(serial)) {
        LeaveFailedState();
    }
    return serial;
}

bool IsValidSerial(int64_t serial) {
    return serial >= 1 && serial <= theStudents.m_nMaxStudents;
}

void TellScriptOfInvalidEntry(const char* notDone) {
    if (InputFailed()) {
        TellScriptOfFailure("%s: end of input", notDone);
        return;
    }
    char word[kShownWordSize];
    ShownWord(LastNumberWord(), word);
    TellScriptOfFailure("no record %s", word);
}

namespace {

void ShowWaiting(bool waiting, void*) {
    WriteOnLastRow(waiting ? kWaitingForLock : "");
}

}  // namespace

CLockWait ScreenLockWait(std::chrono::milliseconds giveUpAfter) {
    CLockWait wait;
    wait.giveUpAfter = giveUpAfter;
    wait.notice = ShowWaiting;
    return wait;
}
