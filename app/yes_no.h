#pragma once
// The single-key answer to the menu's and the viewer's yes/no questions.

// Waits (no idle limit; the time check still runs) for Enter, Y or N and
// returns it (13, 'Y' or 'N'); prints the line "Yes" or "No" for Y and N,
// nothing for Enter. Other keys are ignored. May end the program.
int ReadYesNoKey();
