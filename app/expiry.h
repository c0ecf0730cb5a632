#pragma once
// Keeping the current conference's entries in shape: expired entries removed,
// the numbering closed up without gaps. Each holds the conference's lock and
// first finishes a renumbering that a stopped run left; a conference busy in
// another run is left as it is. Failed file operations go to fileProblems.

// Removes both copies of every entry 1..entryCount whose stamp has passed, then
// renumbers. An entry whose plain copy stands but cannot be read is kept (noted).
void ExpiryCheck();

// Sets entryCount as CountEntries does, then removes the expired entries among
// them and renumbers as ExpiryCheck does, reading each plain copy once.
void ExpireCountedEntries();

// Moves the entries 1..entryCount down to close the gaps, keeping their order,
// and sets entryCount to the highest number then in use. When a move fails,
// every entry stands whole at its old or new number and the rest waits for
// the next run; entryCount stays as it was.
void Renumber();

// Makes conference n the current one, finishing first a renumbering that a
// stopped run left, and sets entryCount. Returns false when n is no
// conference, or when it is busy in another run or its renumbering cannot be
// finished (noted in fileProblems): nothing may be added or deleted then.
bool OpenConference(int n);
