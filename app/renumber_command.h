#pragma once
// The caller's "R" command: the expiry check with renumbering, or the
// renumbering up to a highest number the caller gives.

// Asks whether to check expiration dates first; on Y expires and renumbers,
// otherwise asks for the highest entry number (Enter keeps the entry count, Q
// leaves without renumbering) and renumbers up to it. May end the program.
void RenumberCommand();
