#pragma once
// The sysop's terminal: raw keys in, the console drawn out, and the terminal
// left as it was on every way out of the program.

// Puts standard input (when it is a terminal; otherwise no local keys are
// read at all) in raw mode, draws the console
// on standard output (when it is a terminal) and makes every way out (return,
// exit(), the ending and fatal signals) restore the terminal. Called again
// after TerminalRestore, it takes the terminal back and repaints the screen.
void TerminalStart();

// Draws the last screen, then leaves the terminal sane: colours reset, cursor
// shown, cooked mode, the cursor at the start of the line below the lowest one
// the door left showing (a fresh line when that is the terminal's last). Does nothing when
// the terminal is not taken (so calling it twice is harmless).
void TerminalRestore();

// Returns true while the console is drawn on the sysop's terminal (standard
// output is one and the terminal is taken); false with no local console.
bool TerminalShowsConsole();

// Returns true when the terminal is taken and standard output is no terminal:
// the run has no local console, so nothing on the screen model is ever seen.
bool TerminalHasNoConsole();

// Hands the terminal to another program for a while: draws the last screen,
// then colours reset, cursor shown, autowrap on, the screen cleared with the
// cursor home, cooked mode. Nothing when the terminal is not taken.
void TerminalSuspend();

// Takes the terminal back after TerminalSuspend: the door's process group in
// the foreground again, raw mode, and the whole screen repainted at the next draw.
void TerminalResume();

// Puts the terminal unit back as the program starts it: a taken terminal is
// restored first. The signal handlers, once installed, stay.
void TerminalReset();
