#pragma once
// The sysop's terminal: raw keys in, the console drawn out, and the terminal
// left as it was on every way out of the program. One door at a time takes a
// terminal as its console: an advisory lock on the terminal device says which.
#include <termios.h>

// Why a run has no console, or that it has one.
enum class ConsoleSeat {
  NotStarted,    // neither start has run
  Taken,         // the console is drawn on standard output and keys are read from standard input
  NoTerminal,    // standard input and output are not one terminal
  AnotherDoors,  // another door holds this terminal as its console
  NotWanted,     // started with TerminalStartWithoutConsole
};

// Takes the sysop's terminal as the console when standard input and output are
// one terminal that no other door holds: locks it, puts it in raw mode, draws
// the console on it and makes every way out (return, exit(), the ending and
// fatal signals) restore it. Otherwise there is no console: no local keys are
// read, nothing is drawn and no mode of any terminal is changed. Called again
// after TerminalRestore, it takes the terminal back and repaints the screen.
void TerminalStart();

// Starts the run with no console whatever standard input and output are (the
// caller is on them): the ways out are watched, as for TerminalStart, so that
// a line guarded by TerminalGuardCallerLine is put back.
void TerminalStartWithoutConsole();

// Returns whether this run has the console, or why not.
ConsoleSeat TerminalConsoleSeat();

// Makes every way out of the program (exit(), the ending and fatal signals)
// set fd's terminal back to saved, until TerminalReleaseCallerLine: the
// caller's terminal that the port set raw. One line at a time.
void TerminalGuardCallerLine(int fd, const termios& saved);

// Forgets the guarded line (the port has put it back itself).
void TerminalReleaseCallerLine();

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
