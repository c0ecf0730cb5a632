#pragma once
// Terminal output: every character the caller or the sysop sees passes through
// these operations, which write the same bytes to the local console and, unless
// no remote caller is attached, to the caller.
#include <string_view>

#include "door/session/local_screen.h"

// Sends text to the caller and the local screen; newline 1 ends the line, beep 1 rings the caller's bell after it.
void PrintText(std::string_view text, int beep, int newline);

// Sends text to both sides and leaves the line open.
inline void PrintText(std::string_view text) { PrintText(text, 0, 0); }

// Sends text to both sides and ends the line (with its paging check).
inline void PrintLine(std::string_view text) { PrintText(text, 0, 1); }

// Sends text to both sides, ends the line, then rings the caller's bell.
inline void PrintLineWithBell(std::string_view text) { PrintText(text, 1, 1); }

// Writes count line breaks (at least one) to both sides, each followed by the line-break check.
void NewLines(int count);

// Makes check run after every line break that NewLines writes (nullptr: none);
// paging sets its check there at the start of a call.
void OutputOnLineBreak(void (*check)());

// Puts the output back as the program starts it: no line-break check.
void OutputReset();

// Sends text to both sides only while the caller's graphicsMode is on.
void PrintIfGraphics(std::string_view text);

// Erases the last count characters (at least one) on both screens.
void EraseBack(int count);

// Clears the local conversation area (lines 1-23) and sends the caller the clear-screen code of the
// current mode: ESC [2J ESC [H (the screen cleared, the cursor home) in graphics mode, form feed in plain.
void ClearScreen();
