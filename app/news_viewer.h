#pragma once
// The viewer of the current conference: the built NEWS file page by page, or
// the entries one screen each, with jumps, deletion and a new expiration date.
#include <string>

// Returns the header of entry n's screen: "News #" + NNN(n) + " of " + NNN(count).
std::string EntryHeader(int n, int count, bool graphics);

// Writes the copy name again with stamp as its first line and every other
// byte unchanged, crash-safely (a temporary file in the copy's folder renamed
// over it). Returns false, the copy untouched, when it cannot be read or replaced.
bool RedateCopy(const std::string& name, const std::string& stamp);

// The "V" command: the NEWS file or a walk through the entries, with jumps,
// deletion and a new expiration date. Each step looks at the conference as it
// stands then: the count follows it, and an entry deleted or re-dated is the
// one the caller saw, wherever the nightly run has moved it, or nothing at all
// when it is gone. Numbers emptied here stay; the menu renumbers afterwards.
void ViewNews();
