#pragma once
// Stopping output at screen-sized pages.

// Lines written since the last page boundary.
extern int lineCount;
// The caller's screen length in lines; 0 means no pauses.
extern int pageLength;

// Counts one written line; run after every line break that the door writes.
void PagingCheck();
