#pragma once
// Draws the local console's screen on the sysop's terminal in UTF-8, redrawing
// only what changed. Drawing is lazy: output marks the screen changed, and the
// screen is drawn when a wait begins, at exit, and every ~30 ms during long output.

// Draws on fd from now on (-1: nothing is drawn); the next draw clears the
// terminal and paints everything.
void RendererUseOutput(int fd);

// Returns the descriptor drawn on, -1 when none.
int RendererOutput();

// Takes the terminal to be lines x columns instead of asking it (0, 0: ask it
// again; a descriptor that is no terminal counts as 80x25).
void RendererAssumeSize(int lines, int columns);

// Returns the terminal's lines as last seen by a draw (25 before the first).
int RendererTerminalLines();

// Makes the next draw clear the terminal and paint everything.
void RendererRepaintAll();

// Puts the renderer back as the program starts it: no output, the size asked
// of the terminal, 80x25 until a draw reads it, nothing known of what it shows.
void RendererReset();

// Draws what changed at once; called before every wait and at exit.
void ConsoleFlush();

// Draws what changed when the last draw is at least ~30 ms old; called during output.
void ConsoleDrawIfDue();
