#pragma once
// Writing a new entry's two files: the graphics copy first, then the plain
// copy, whose appearance under the number claims it and makes the entry exist.
#include <functional>
#include <string>

#include "app/entry_layout.h"

class ReplacementFile;

// Returns the line shown when a conference holds 999 entries and another is added.
std::string AreaFullText(bool graphics);

// Returns the line shown when a new entry's files could not be written.
std::string NotSavedText(bool graphics);

// Writes one copy's lines into file; false when what it copies could not be read.
using CopyWriter = std::function<bool(ReplacementFile& file)>;

// What storing a new entry came to.
struct StoredEntry {
  enum class Outcome { Saved, AreaFull, Failed } outcome = Outcome::Failed;
  int number = 0;  // the entry's number when saved
};

// The one place where a new entry's files are made, under the conference's
// lock (Failed when another run holds it past the wait or a stopped run's
// renumbering cannot be finished). Writes both copies for the first free
// number after the unbroken run 1..n as it stands then, puts the graphics copy
// in place and then claims the number with the plain copy, each made durable
// (a power loss leaves the entry whole or not at all, and whole once this has
// returned Saved), and sets news.entryCount to the number. AreaFull when no number
// up to 999 is free; Failed (fileProblems says why) when either copy could not be
// written, in which case no entry is left and the count is unchanged.
StoredEntry StoreNewEntry(const CopyWriter& plain, const CopyWriter& graphics);

// Stores a typed entry in style 1 or 2 with the configured colours in its graphics copy.
StoredEntry SaveTypedEntry(const TypedEntry& entry, int style);

// Stores an imported entry: stamp, then the lines of the plain file and of the ANSI file read as text lines.
StoredEntry SaveImportedEntry(const std::string& stamp, const std::string& plainFile, const std::string& ansiFile);
