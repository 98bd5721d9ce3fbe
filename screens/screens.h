// The main menu and the four screens, drawn through the console layer on the
// one record store of the program.
#pragma once

#include <chrono>
#include <cstdint>

#include "store/store.h"
#include "text/charset.h"

// The program's only record store, on "c:\students.bin"; every screen
// works on it, as the program's design has it.
extern CStudents theStudents;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// The character set of the texts in the student file. The screens show the
// file's texts in UTF-8 and store typed texts in this set; until one is
// opened, texts are bytes taken as UTF-8 both ways. Every screen shows and
// stores texts through it, as it works on the store.
extern CCharset theFileCharset;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Loads the student file, then runs the main menu until the user leaves it;
// returns the exit status: 0, or 1 when a script was told that a change
// was not made. A lock another program holds is waited for
// `lockGiveUpAfter` at most.
int RunMainMenu(std::chrono::milliseconds lockGiveUpAfter = kLockGiveUpAfter);

// Draws the main menu and returns the number typed, or -1 when none can be read.
int16_t DisplayMainMenu();

void InputRecords();   // 1: the add-record screen
void EditRecords();    // 2: the edit-record screen
void ViewRecords();    // 3: the record list
void DeleteRecords();  // 4: the delete-record screen

// The record list as ViewRecords shows it, for a screen that asks for a
// serial number below it: a digit typed at a page's pause ends the list
// there, as the first digit of that number. The page stays, its pause row
// blank, with the cursor where the prompt goes (column 10 of that row), and
// the digit is returned; kNoKey when the list ran to its last page.
int ViewRecordsToPick();
