#pragma once
// Draws the local console's screen on the sysop's terminal in UTF-8, redrawing
// only what changed. Drawing is lazy: output marks the screen changed, and the
// screen is drawn when a wait begins, at exit, and every ~30 ms during long output.
// A terminal wider or taller than the screen shows it at its top left. One of
// fewer than 25 lines keeps the status lines on its last two rows and shows
// in the rows above as much of the conversation area as fits: from line 1
// while its text and the cursor fit there, otherwise the lines down to the
// lower of its last written line and the cursor (on 20 lines, a full area
// shows as lines 6-25), and always the cursor's line. Columns past the
// terminal's width are cut.

// Draws on fd from now on (-1: nothing is drawn); the next draw clears the
// terminal and paints everything. Makes every sleep of the clock draw first.
void RendererUseOutput(int fd);

// Takes the terminal to be lines x columns instead of asking it (0, 0: ask it
// again; a descriptor that is no terminal counts as 80x25).
void RendererAssumeSize(int lines, int columns);

// Returns the terminal's lines as last seen by a draw (25 before the first).
int RendererTerminalLines();

// Returns the terminal row of the lowest row that the drawing left showing
// anything (0 when all of it is blank), or -1 when nothing has been drawn on
// the output since RendererUseOutput gave it. Giving the output up (-1) keeps
// the value. Async-signal-safe.
int RendererLowestShownRow();

// Makes the next draw clear the terminal and paint everything.
void RendererRepaintAll();

// Puts the renderer back as the program starts it: no output, the size asked
// of the terminal, 80x25 until a draw reads it, nothing known of what it shows.
void RendererReset();

// Draws what changed at once; called before every wait and at exit.
void ConsoleFlush();

// Draws what changed when the last draw is at least ~30 ms old; called during output.
void ConsoleDrawIfDue();

// Rings the sysop's terminal bell: draws what changed, then sends BEL on the
// output (never into the screen model); nothing when nothing is drawn.
void ConsoleBell();
