#pragma once
// Keeping the current conference's entries in shape: expired entries removed,
// the numbering closed up without gaps. Failed file operations go to fileProblems.

// Removes both copies of every entry 1..entryCount whose stamp has passed, then renumbers.
void ExpiryCheck();

// Moves the entries 1..entryCount down to close the gaps, keeping their order,
// and sets entryCount to the highest number then in use. An entry whose move
// fails stays where it was, both copies together.
void Renumber();
