#pragma once
// The session layer as a whole: the one reset of all its units, and the
// start of a call, which readies each of them.

// Puts every unit of the session, and the port, console and clock below it,
// back as the program starts them.
void ResetSession();

// Starts a call now: its start time and logon clock, the line count, the
// 5-minute warning and the letters' case as a call starts them, and the
// features' sysop keys and the paging check in place.
void SessionStart();
