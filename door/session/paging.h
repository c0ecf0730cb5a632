#pragma once
// Stopping output at screen-sized pages.

// Counts one written line (door.lineCount); run after every line break that the door writes.
void PagingCheck();
