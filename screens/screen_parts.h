// Pieces every screen is drawn from: the heading, the rule, text at a place,
// and the entry form shared by the add and edit screens.
#pragma once

#include <cstdint>

#include "store/store.h"

// Rows and columns as the screens place them: (column, row), 1-based.
void WriteAt(int column, int row, const char* text);

// The line drawn above and below the content of every screen.
void DrawRule(int column, int row);

// Clears the console and draws the program's title with its rule.
void DrawHeading();

// Writes a text field of the student file at the cursor, converted from the
// file's character set.
void WriteFileText(const char (&field)[64]);

// Draws the entry form on a cleared screen, then reads a name, an age and a
// department at their places. Returns true only when all three reads
// succeeded: a form with a failed read is not to be saved. The texts come
// in the file's character set, at most 63 bytes of it, cut at a whole
// character; a character the set lacks is "?". An age that its word goes
// on past ("08", "20abc") fails the form as one without a digit does, rather
// than be stored cut and hand the rest to the department.
[[nodiscard]] bool ReadEntryForm(char (&name)[64], int16_t& age, char (&dept)[64]);

// Why the input failed, in the words of a "not saved" message: "end of
// input" or "not a number".
const char* InputFailureReason();

// Writes "PREFIX (REASON)SUFFIX", the shape of every "not saved" message
// and of "saved, but not yet safe on disk".
void WriteFailure(const char* prefix, const char* reason, const char* suffix);

// What a change says of its outcome, each text followed by `suffix`: `done`
// ("Record updated"), or nothing when it is null; `unsynced` with the
// reason in brackets when the file holds the change but a power cut may
// still undo it ("Record updated, but not yet safe on disk"); `notDone`
// with the reason when it failed ("Record not saved").
struct CChangeTexts {
    const char* done;
    const char* unsynced;
    const char* notDone;
    const char* suffix;
};
void WriteChangeOutcome(const CStatus& status, const CChangeTexts& texts);

// How the screens wait for another program's lock on the student file:
// after a second, "Waiting for another program to finish with the student
// file..." on the terminal's last row, cleared when the wait ends.
CLockWait ScreenLockWait();

// Lists the records afresh, asks for a serial number with `prompt` at the
// cursor the list leaves, and reads it; a digit typed at a page's pause
// ends the list there and begins the number. Returns 0, which names no record,
// when no number can be read.
int16_t AskSerialNumber(const char* prompt);

// True when `serial` names a listed record: 1 to the count just listed.
bool IsValidSerial(int16_t serial);
