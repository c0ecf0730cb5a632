// The configuration reader against the reading rules: lines 1-11 as the head,
// then at most 99 five-line records, the last one allowed to lack its blank
// password; names cut to 50 and trimmed in the interactive reading, whole in
// the daily run; prefixes trimmed; colours trimmed and upper-cased; a record
// cut shorter dropped and named when it holds anything but blanks; the
// check's lines (for a first byte with its second bit set) each name the
// file and one of its lines, in order.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_check.h"
#include "app/configuration.h"
#include "door/system/text_reader.h"
#include "fuzz/scratch_file.h"

namespace {

struct Line {
  std::string text;
  bool ended;
};

// Returns the scratch file's lines as the line reader gives them, any line end
// ending one (the reader has its own target).
std::vector<Line> FileLines() {
  TextLineReader reader;
  if (!reader.Open(ScratchFile(), LineEnds::Any)) abort();
  std::vector<Line> lines;
  for (std::string text; reader.ReadLine(text);) lines.push_back({text, reader.LastLineEnded()});
  return lines;
}

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

bool Trimmed(const std::string& text) { return text.empty() || (text.front() != ' ' && text.back() != ' '); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool dailyRun = data[0] & 1;
  WriteScratchFile(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  Configuration configuration;
  if (!ReadConfiguration(ScratchFile(), dailyRun, configuration)) abort();
  const std::vector<Line> lines = FileLines();
  auto line = [&](size_t i) { return i < lines.size() ? lines[i].text : std::string(); };

  const NewsSettings& settings = configuration.settings;
  for (int colour = 1; colour <= 5; ++colour) {
    const std::string& value = settings.Colour(colour);
    if (value != UpperCase(TrimBlanks(line(static_cast<size_t>(3 + colour))))) abort();
  }
  if (settings.defaultStyle != line(9)) abort();

  // The records the rules find after line 11.
  int expected = 0;
  size_t at = 11;
  bool dropped = false;
  while (expected < kMostConferences && at < lines.size()) {
    const size_t left = lines.size() - at;
    if (left >= 5 || (left == 4 && lines.back().ended)) {
      ++expected;
      at += 5;
      continue;
    }
    for (size_t i = at; i < lines.size(); ++i) dropped = dropped || !Blank(lines[i].text);
    break;
  }
  if (settings.ConferenceCount() != expected || settings.ConferenceCount() > kMostConferences) abort();
  if (configuration.droppedRecord.has_value() != dropped) abort();
  if (dropped && *configuration.droppedRecord != line(at)) abort();
  for (int c = 1; c <= settings.ConferenceCount(); ++c) {
    const ConferenceRecord& record = settings.Conference(c);
    const size_t first = 11 + 5 * static_cast<size_t>(c - 1);
    const std::string name = dailyRun ? line(first) : TrimBlanks(line(first).substr(0, 50));
    if (record.name != name) abort();
    if (!dailyRun && (record.name.size() > 50 || !Trimmed(record.name))) abort();
    if (record.entryPrefix != TrimBlanks(line(first + 1)) || !Trimmed(record.entryPrefix)) abort();
    if (record.plainNewsFile != line(first + 2) || record.graphicsNewsFile != line(first + 3)) abort();
    if (record.password != line(first + 4)) abort();
  }

  // The check's lines each name the file and a line it holds (or the one after
  // it, where records are missing), in the file's order. It looks at the
  // folders the file names, so only a second bit of the first byte asks for it.
  if ((data[0] & 2) == 0) return 0;
  // Relative names are looked for in an empty folder: the fuzzer's own holds its corpus.
  static const bool inEmptyFolder = [] {
    std::string folder = ScratchFile() + ".d";
    return mkdir(folder.c_str(), 0700) == 0 && chdir(folder.c_str()) == 0 &&
           std::atexit([] { rmdir((ScratchFile() + ".d").c_str()); }) == 0;
  }();
  if (!inEmptyFolder) abort();
  const std::vector<std::string> problems = ConfigurationProblems(ScratchFile(), configuration);
  const std::string head = ScratchFile() + ":";
  long previous = 0;
  bool toldMixed = false;
  for (const std::string& problem : problems) {
    if (problem.compare(0, head.size(), head) != 0) abort();
    char* end = nullptr;
    const long number = std::strtol(problem.c_str() + head.size(), &end, 10);
    if (end == nullptr || end[0] != ':' || end[1] != ' ' || end[2] == 0) abort();
    // Past the last line only where the table ends: the line a further record would start on.
    const long lastLine = std::max(static_cast<long>(lines.size()), 12L + 5L * kMostConferences);
    if (number < 1 || number < previous || number > lastLine) abort();
    // No line the reader gives holds a line end, so neither does a problem taken from one.
    if (problem.find_first_of("\r\n") != std::string::npos) abort();
    previous = number;
    toldMixed = toldMixed || std::string_view(end).starts_with(": mixed line ends: ");
  }
  if (toldMixed != configuration.lineEnds.Mixed()) abort();
  return 0;
}
