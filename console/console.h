// The console: the only way the screens reach the terminal.
//
// Output is collected in one buffer and sent in a single write before every
// wait for input and at the run's end, so a whole screen reaches the terminal
// at once.
// Typed lines are echoed by the terminal; single keystrokes come from getch,
// straight from the keyboard, and a line begun with one is read key by key.
// Line reads follow the rules of a C++ stream: once a read fails, the input
// stays failed and every later line read fails at once, until
// LeaveFailedState.
#pragma once

#include <cstddef>
#include <cstdint>

// Readies the console for the run; call once, first thing in main. From
// then on a hang-up of the terminal is the end of input, and a save under
// way when it comes is finished first.
void StartConsole();

// Ends the console's part of the run; call once, when the run is over (the
// entry says when, and what else ends then): sends the output still
// collected, then puts back the terminal's settings and the signal actions
// that the handlers keeping them replaced (the hang-up's handler stays).
// Nothing is read or drawn after.
void EndConsole();

// Clears the screen and puts the cursor in the top left corner.
void ClearScreen();

// Puts the cursor at (column, row), 1-based. A position outside the screen
// leaves the cursor where it is. Output that is no terminal counts as a
// screen of 80 columns with no last row.
void gotoxy(int column, int row);

// Writes text at the cursor, as well-formed UTF-8 only: a control character,
// or a byte that is no part of a well-formed character, is shown as "?" (see
// text/display.h), so no byte of a record can send a command to the
// terminal. The second form stops at `size` bytes when no NUL comes first (a
// record field read from a file).
void WriteAtCursor(const char* text);
void WriteAtCursor(const char* text, size_t size);

// Writes a signed integer in decimal.
void WriteNumber(int32_t value);

// Blanks row `row` of the screen, 1-based, and puts the cursor at its start.
// A row outside the screen is left alone, and the cursor where it is.
void EraseRow(int row);

// Sends what has been collected so far.
void FlushOutput();

// The screen's height in rows, asked afresh, when both the input and the
// output are terminals, so that a screen may stop for a key between parts
// of a long text; 0 when either is not (a script, a pipe, a file), which
// gets the whole text at once.
int TerminalRows();
// Shows `text` alone on the terminal's last row, or blanks that row for an
// empty text, and sends it at once; the cursor stays where it was. Nothing
// where TerminalRows() is 0. For a line about a wait, between screens.
void WriteOnLastRow(const char* text);

// Reads a word: skips white space, then takes bytes up to the next white
// space or the end of input. Stores at most size - 1 bytes (cut back to a
// whole UTF-8 character) and a NUL, but consumes the whole word. Returns false
// and stores the empty text when the input has failed or ends first.
bool ReadWord(char* buffer, size_t size);

// Reads a number (sign; 0x hexadecimal, leading-0 octal, or decimal), formed
// in 32 bits, and stores its low 16 bits. The first character that does not
// fit stays unread. Returns false and leaves `value` unchanged when the input
// has failed, ends first, or holds no digit; the input is then failed.
bool ReadNumber(int16_t& value);

// Reads a number as ReadNumber does, but only one that ends where its word
// does: when the character right after it is not white space ("08", "20abc",
// or "0x" with no hexadecimal digit), the read fails as one without a digit
// does. For a value a form stores, which a typo must not turn into another.
bool ReadWholeNumber(int16_t& value);

// Reads a number as ReadNumber does, but gives the value typed, not its
// low 16 bits: a value past 2^40 either way is held there, so no digits can
// wrap it into a small one. For a number that picks a record.
bool ReadExactNumber(int64_t& value);

// The word the last number read took, as typed ("65538", "-0x1"), or, after
// a read that found no number and LeaveFailedState, the whole word it met
// ("Smith", "20abc"); at most 127 bytes, cut at a whole UTF-8 character. For
// a message that names what was typed.
const char* LastNumberWord();

// Skips the blanks left on the current line; true when the line, or the
// input, ends there, false when another word follows on it. For a field
// that is one word, whose line must hold nothing more.
bool AtLineEnd();

// Drops what is left of the line the last read was on, its end included.
void DropInputLine();

// After a number read that found no number: takes the rest of the word it
// met into LastNumberWord, drops the rest of its line, and leaves the failed
// state, so that the next read waits for a line of its own. A refused
// answer then costs its line, not the rest of the run. After the end of
// input the input stays failed.
void LeaveFailedState();

// True once a line read has failed.
bool InputFailed();

// What put the input in the failed state: its end (the end of input, or a
// hang-up), or a number read that found no digit. Once set it stays, since
// every later read fails for the same cause. kNone while nothing has failed.
enum class InputFailure {
    kNone,
    kEndOfInput,
    kNotANumber
};
InputFailure InputFailureCause();

// When the input is not a terminal (a script): writes "studentdb: ", the
// message printf style, and a line end on standard error, for a change the
// screen says was not made. On a terminal the screen alone says it.
void TellScriptOfFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a script was told of a failure in this run: its exit status is
// then 1.
bool ScriptToldOfFailure();

// Waits for one keystroke, without echo and without Enter, and returns its
// first byte (an escape sequence counts as one key and is consumed whole).
// Returns kNoKey at once at the end of input.
inline constexpr int kNoKey = -1;
int getch();

// Takes `key`, a printable ASCII character that getch has just read from a
// terminal, as the first character of a line typed there, as a pager takes
// a number typed at its pause as the start of an answer: echoes it at the
// cursor, then reads the rest of the line key by key with the same echo and
// editing as a typed line (the erase key takes back a character, the kill
// key the line, Enter ends it; other keys are ignored). The next line reads
// then take the line, its Enter included, as though the terminal had read
// it. A line cut short by the end of input or a hang-up is dropped, as the
// terminal drops one. Nothing for any other key, or for a key that came
// from a script, whose line getch has consumed.
void BeginLineWith(int key);
