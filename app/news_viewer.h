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

// Asks for entry n's new expiration date and writes it into both copies (the
// plain one alone when the graphics copy is missing); an empty reply changes nothing.
void ChangeExpirationDate(int n);

// Asks and, on Enter or Y, deletes both copies of entry n; says "News Deleted!"
// only when a copy was there to delete.
void DeleteEntry(int n);

// The "V" command: the NEWS file or a walk through the entries. Entry numbers
// stay as they are; the menu renumbers afterwards.
void ViewNews();
