#pragma once
// The configuration file, read whole in one place: the host lines (1-3), the
// colours and default style (5-10) and the conference table that follows.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "door/host/host_types.h"
#include "door/system/text_reader.h"

// The program's version, shown in the usage text and the fixed screens.
extern const std::string versionText;

// One conference of the configuration file.
struct ConferenceRecord {
  std::string name;              // display name (cut to kLongestConferenceName and trimmed; whole in the daily run)
  std::string entryPrefix;       // path and base name of the entry files, trimmed
  std::string plainNewsFile;     // the plain NEWS display file, as written
  std::string graphicsNewsFile;  // the graphics NEWS display file, as written
  std::string password;          // blank means none; compared exactly as stored
};

constexpr int kMostConferences = 99;
// The menus show this much of a conference's name line.
constexpr size_t kLongestConferenceName = 50;
// The colours of lines 5-9: frame, date digits, date separators, body, title.
constexpr int kConfiguredColours = 5;

// What the application takes from the configuration file.
struct NewsSettings {
  // Configured colours 1-5 in order: the trimmed, upper-cased values until
  // MapColours replaces them by their colour codes.
  std::vector<std::string> configuredColours = std::vector<std::string>(kConfiguredColours);
  // The default framing style: line 10, whole.
  std::string defaultStyle;
  // The conference table in the file's order, 0 to 99 records; the sysop and
  // the callers number them from 1, as Conference() does.
  std::vector<ConferenceRecord> conferences;

  // Returns the number of conferences in the table, 0 to 99.
  int ConferenceCount() const { return static_cast<int>(conferences.size()); }
  // Returns true when number names a conference of the table (1 to ConferenceCount()).
  bool HasConference(long long number) const { return number >= 1 && number <= ConferenceCount(); }
  // Returns conference number, counted from 1; number must be one HasConference takes.
  ConferenceRecord& Conference(int number) { return conferences[static_cast<size_t>(number - 1)]; }
  const ConferenceRecord& Conference(int number) const { return conferences[static_cast<size_t>(number - 1)]; }
  // Returns configured colour number, counted from 1 to kConfiguredColours.
  std::string& Colour(int number) { return configuredColours[static_cast<size_t>(number - 1)]; }
  const std::string& Colour(int number) const { return configuredColours[static_cast<size_t>(number - 1)]; }
};

// The whole configuration file as read.
struct Configuration {
  HostLines host;
  NewsSettings settings;
  // The first line of a last conference record cut too short to keep; none when no record was dropped.
  std::optional<std::string> droppedRecord;
  // The conference records after the 99th, which are not taken (one cut short counts too).
  int recordsLeftOut = 0;
  // How the file's lines ended (CR LF, LF and CR each end one).
  LineEndTally lineEnds;
};

// Reads the configuration file name whole into configuration and closes it;
// false (configuration untouched) when it cannot be opened. CR LF, LF and CR
// each end a line, so a file edited partly one way still reads. Lines the file
// does not hold read as empty. Line 3 is read as a number ending at a comma
// (1 PCBoard, 2 local, else GAP); lines 4 and 11 are not used; colours 5-9
// are trimmed and upper-cased; line 10 is kept whole. Up to 99 five-line
// conference records follow (those after them only counted); the daily run
// keeps name lines whole. A last record whose graphics NEWS line ends the file
// with its line end has a blank password; one cut shorter is dropped and named
// in droppedRecord (blank lines at the end of the file are no record).
bool ReadConfiguration(const std::string& name, bool dailyRun, Configuration& configuration);

// Returns text without leading and trailing blanks.
std::string TrimBlanks(const std::string& text);
// Returns text with a-z turned to A-Z (nothing else changes).
std::string UpperCase(std::string text);
// Returns text with A-Z turned to a-z (nothing else changes).
std::string LowerCase(std::string text);

// Returns the colour code that a configured value names; sets valid to false
// (and returns bright white) for a value that names none.
std::string ColourCode(const std::string& value, bool& valid);

// Replaces the configured colours 1-5 of settings by their codes, printing
// the error line for each invalid one through the door.
void MapColours(NewsSettings& settings);
