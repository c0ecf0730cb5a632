#pragma once
// The application's part of the configuration file: lines 4-11 (colours and
// default style) and the conference table that follows them.
#include <optional>
#include <string>

#include "door/system/text_reader.h"

// The program's version, shown in the usage text and the fixed screens.
extern const std::string versionText;

// One conference of the configuration file.
struct ConferenceRecord {
  std::string name;              // display name (cut to 50 and trimmed; whole in the daily run)
  std::string entryPrefix;       // path and base name of the entry files, trimmed
  std::string plainNewsFile;     // the plain NEWS display file, as written
  std::string graphicsNewsFile;  // the graphics NEWS display file, as written
  std::string password;          // blank means none; compared exactly as stored
};

constexpr int kMostConferences = 99;

// The conference table, numbered from 1: conferences[1] .. conferences[conferenceCount].
extern ConferenceRecord conferences[kMostConferences + 1];
// The number of conference records read, 0 to 99.
extern int conferenceCount;

// Configured colours 1-5 (index 1-5): the trimmed, upper-cased values until
// MapColours replaces them by their colour codes.
extern std::string configuredColours[6];
// The default framing style: configuration line 10, whole.
extern std::string defaultStyle;

// Returns text without leading and trailing blanks.
std::string TrimBlanks(const std::string& text);
// Returns text with a-z turned to A-Z (nothing else changes).
std::string UpperCase(std::string text);
// Returns text with A-Z turned to a-z (nothing else changes).
std::string LowerCase(std::string text);

// Reads lines 4-11 of file: the five colour values and the default style; missing lines read as empty.
void ReadApplicationLines(TextLineReader& file);

// Reads up to 99 five-line conference records from file into the table. The
// daily run keeps name lines whole. A last record whose graphics NEWS line ends
// the file with its line end has a blank password; one cut shorter is dropped,
// and its first line is returned (nullopt when none was dropped; blank lines
// at the end of the file are no record).
std::optional<std::string> ReadConferenceTable(TextLineReader& file, bool dailyRun);

// Returns the colour code that a configured value names; sets valid to false
// (and returns bright white) for a value that names none.
std::string ColourCode(const std::string& value, bool& valid);

// Replaces configured colours 1-5 by their codes, printing the error line for each invalid one.
void MapColours();
