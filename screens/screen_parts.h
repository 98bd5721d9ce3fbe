// Pieces every screen is drawn from: the heading, the rule, text at a place,
// and the entry form shared by the add and edit screens.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "store/store.h"

// Rows and columns as the screens place them: (column, row), 1-based.
void WriteAt(int column, int row, const char* text);

// The line drawn above and below the content of every screen.
void DrawRule(int column, int row);

// Clears the console and draws the program's title with its rule.
void DrawHeading();

// Writes a text field of the student file at the cursor, converted from the
// file's character set, in at most `columns` columns as it is shown: a text
// too long for them ends in "…" (see display::FitInColumns).
void WriteFileText(const char (&field)[64], int columns);

// Room for the reason a "not saved" message gives in its brackets.
constexpr size_t kReasonSize = 160;

// Draws the entry form on a cleared screen, then reads a name, an age and a
// department at their places. Returns true only when the form may be
// saved; otherwise `why` holds the reason, as the message's brackets give
// it: "end of input"; the age "WORD" is not a number (the rest of that
// line is dropped and the department is not read, so the input goes on
// with the next line); "the department is one word" when more follows it
// on its line; or a text that its field would not take whole: longer than
// 63 bytes, not valid UTF-8, or holding a character that the file's set
// lacks. The texts come in the file's character set. An age that its word
// goes on past ("08", "20abc") is no number, rather than be stored cut and
// hand the rest to the department.
[[nodiscard]] bool ReadEntryForm(char (&name)[64], int16_t& age, char (&dept)[64], char (&why)[kReasonSize]);

// A typed word as a message shows it: filtered as every text on the
// terminal is, and cut at a whole character after 20 columns, with "..."
// behind, so that the message fits on its row. At most the first 127 bytes
// of `typed` are looked at (LastNumberWord holds no more).
constexpr size_t kShownWordBytes = 127;
constexpr size_t kShownWordSize = kShownWordBytes + sizeof "...";
void ShownWord(const char* typed, char (&shown)[kShownWordSize]);

// Writes "PREFIX (REASON)SUFFIX", the shape of every "not saved" message
// and of "saved, but not yet safe on disk".
void WriteFailure(const char* prefix, const char* reason, const char* suffix);

// Writes "Record not saved (REASON)SUFFIX", and tells a script
// "record not saved: REASON".
void WriteNotSaved(const char* reason, const char* suffix);

// What a change says of its outcome, each text followed by `suffix`: `done`
// ("Record updated"), or nothing when it is null; `unsynced` with the
// reason in brackets when the file holds the change but a power cut may
// still undo it ("Record updated, but not yet safe on disk"); `notDone`
// with the reason when it failed ("Record not saved"), and then a script
// is told `scriptNotDone` and the reason ("record not saved: REASON").
struct CChangeTexts {
    const char* done;
    const char* unsynced;
    const char* notDone;
    const char* scriptNotDone;
    const char* suffix;
};
void WriteChangeOutcome(const COutcome& outcome, const CChangeTexts& texts);

// How the screens wait for another program's lock on the student file:
// after a second, "Waiting for another program to finish with the student
// file..." on the terminal's last row, cleared when the wait ends; they
// give up after `giveUpAfter`.
CLockWait ScreenLockWait(std::chrono::milliseconds giveUpAfter);

// Lists the records afresh, asks for a serial number with `prompt` at the
// cursor the list leaves, and reads it: the value typed, never wrapped into
// another record's number. A digit typed at a page's pause ends the list
// there and begins the number. Returns 0, which names no record, when no
// number can be read; a word that is no number costs its line only.
int64_t AskSerialNumber(const char* prompt);

// True when `serial` names a listed record: 1 to the count just listed.
bool IsValidSerial(int64_t serial);

// Tells a script that the serial number just read names no record: "no
// record WORD", or "NOTDONE: end of input" when the input ended first.
void TellScriptOfInvalidEntry(const char* notDone);
