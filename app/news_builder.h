#pragma once
// The current conference's two NEWS display files, built from its header pair
// and its entries, newest first. Failed file operations go to fileProblems.

#include <string>
#include <string_view>
#include <vector>

#include "app/configuration.h"

// Another output made from the same reading as the NEWS files (the nightly
// run's web pages): told what a build reads and writes, and when the NEWS
// files are whole, so that it finishes its own files while they are synced.
class NewsBuildFollower {
 public:
  virtual ~NewsBuildFollower() = default;
  // Takes an entry's display lines as the build copied them from its plain
  // copy (the header's not), entries newest first; may take the lines and
  // leave others in their place: the build reads the next entry's lines into
  // the strings it finds there, so that their room serves again.
  virtual void PlainEntryCopied(int entry, std::vector<std::string>& displayLines) = 0;
  // Takes each line of the graphics NEWS file as it is written, without its CR LF.
  virtual void GraphicsLineWritten(std::string_view line) = 0;
  // Called once both NEWS files are written whole and are to be synced and
  // replace the old ones, never otherwise.
  virtual void NewsFilesWhole() = 0;
};

// Hands the builds from now on to follower, which each build tells what it
// copies and writes; null hands them to none.
void FollowNewsBuilds(NewsBuildFollower* follower);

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

// Puts the NEWS build back as the program starts: no follower, no prefixes resolved once.
void ResetNewsBuilder();
