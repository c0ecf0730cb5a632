#include "app/configuration.h"

#include <utility>

#include "app/version.h"
#include "door/host/host_types.h"
#include "door/session/output.h"
#include "door/system/file_operations.h"
#include "door/system/numbers.h"
#include "door/system/text_reader.h"

const std::string versionText = kNoticorVersion;

namespace {

// Returns true when any of lines holds more than blanks.
bool AnyText(const std::string* lines, int count) {
  for (int i = 0; i < count; ++i)
    if (!TrimBlanks(lines[i]).empty()) return true;
  return false;
}

// Reads up to 99 five-line conference records from file into settings and
// counts those after them in leftOut; returns the first line of a dropped record.
std::optional<std::string> ReadConferenceTable(TextLineReader& file, bool dailyRun, NewsSettings& settings,
                                               int& leftOut) {
  settings.conferences.clear();
  leftOut = 0;
  while (!file.AtEnd()) {
    std::string lines[5];
    int read = 0;
    bool lastLineEnded = false;
    for (; read < 5 && file.ReadLine(lines[read]); ++read) lastLineEnded = file.LastLineEnded();
    // Only counted, so that the sysop learns of them; blank lines at the end are none.
    if (settings.ConferenceCount() == kMostConferences) {
      if (AnyText(lines, read)) ++leftOut;
      continue;
    }
    // An editor that saves a blank last line as nothing leaves the password
    // line out; the graphics NEWS line still ends with its CR LF.
    const bool passwordLeftOut = read == 4 && lastLineEnded;
    if (read < 5 && !passwordLeftOut) {
      if (AnyText(lines, read)) return lines[0];
      return std::nullopt;
    }
    ConferenceRecord& record = settings.conferences.emplace_back();
    record.name = dailyRun ? lines[0] : TrimBlanks(lines[0].substr(0, kLongestConferenceName));
    record.entryPrefix = TrimBlanks(lines[1]);
    record.plainNewsFile = lines[2];
    record.graphicsNewsFile = lines[3];
    record.password = lines[4];
  }
  return std::nullopt;
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool ReadConfiguration(const std::string& name, bool dailyRun, Configuration& configuration) {
  TextLineReader file;
  if (!FileExists(name) || !file.Open(name, LineEnds::Any)) return false;
  Configuration read;
  std::string line;
  file.ReadLine(read.host.hostDirectory);
  file.ReadLine(read.host.bbsName);
  file.ReadLine(line);
  // Line 3 is read as a number, which ends at a comma.
  read.host.hostType = HostTypeNumbered(WholeValue(line.substr(0, line.find(','))));
  file.ReadLine(line);  // line 4: not used
  for (std::string& colour : read.settings.configuredColours) {
    file.ReadLine(line);
    colour = UpperCase(TrimBlanks(line));
  }
  file.ReadLine(read.settings.defaultStyle);
  file.ReadLine(line);  // line 11: not used
  read.droppedRecord = ReadConferenceTable(file, dailyRun, read.settings, read.recordsLeftOut);
  read.lineEnds = file.LineEndsMet();
  configuration = std::move(read);
  return true;
}

std::string ColourCode(const std::string& value, bool& valid) {
  static const struct {
    const char* name;
    const char* code;
  } kNamed[] = {
      {"RED", "\x1b[31;1m"},    {"BLUE", "\x1b[34;1m"},  {"MAGENTA", "\x1b[35;1m"}, {"CYAN", "\x1b[36;1m"},
      {"YELLOW", "\x1b[33;1m"}, {"WHITE", "\x1b[37;1m"}, {"GREEN", "\x1b[32;1m"},
  };
  valid = true;
  for (const auto& named : kNamed)
    if (value == named.name) return named.code;
  // A sequence written into the file: reading upper-cased it, so its final "m" comes back.
  if (value.size() >= 2 && value[0] == '\x1b' && value[1] == '[') return LowerCase(value);
  valid = false;
  return "\x1b[37;1m";
}

void MapColours(NewsSettings& settings) {
  for (std::string& colour : settings.configuredColours) {
    bool valid = true;
    std::string code = ColourCode(colour, valid);
    if (!valid) PrintLine("Error in configuration file!  Color --> " + colour + " <-- invalid");
    colour = code;
  }
}
