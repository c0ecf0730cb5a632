#pragma once
// The current conference's two NEWS display files, built from its header pair
// and its entries, newest first. Failed file operations go to fileProblems.

#include <string>
#include <vector>

#include "app/configuration.h"

// Is handed each entry's display lines that a build copies from its plain
// copy (the header's not), entries newest first; it may take the lines (the
// build starts the next entry's afresh).
using PlainEntryWatcher = void (*)(int entry, std::vector<std::string>& displayLines);

// Hands the builds from now on to watcher; null hands them to none.
void WatchPlainEntryCopies(PlainEntryWatcher watcher);

// Rebuilds the plain and graphics NEWS files of the current conference; dates
// them like the newest entry when it was written before today; removes both
// when the plain one would be empty. A build that cannot be completed leaves
// the old NEWS files as they were: one whose NEWS files cannot be written, or
// that meets an entry or header copy that stands but cannot be read.
void BuildNewsFiles();

// Returns what a NEWS file of newsName would write over that a run of the
// configuration file configurationName with settings reads: "the
// configuration file", or "an entry file of " + a conference's name (its
// entry or header copies, journal or lock); empty when it is none of them.
std::string NewsFileInput(const std::string& newsName, const NewsSettings& settings,
                          const std::string& configurationName);

// While one lives, the check that a NEWS file overwrites no entry file resolves
// each conference's entry prefix once, not once per build: for the daily run,
// in which the table and its folders stay as they are.
class EntryFoldersResolvedOnce {
 public:
  EntryFoldersResolvedOnce();
  EntryFoldersResolvedOnce(const EntryFoldersResolvedOnce&) = delete;
  EntryFoldersResolvedOnce& operator=(const EntryFoldersResolvedOnce&) = delete;
  ~EntryFoldersResolvedOnce();
};

// Puts the NEWS build back as the program starts: no watcher, no prefixes resolved once.
void ResetNewsBuilder();
