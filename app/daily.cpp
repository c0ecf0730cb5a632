#include "app/daily.h"

#include <unistd.h>

#include <optional>

#include "app/configuration.h"
#include "app/entry_store.h"
#include "app/expiry.h"
#include "app/news_builder.h"
#include "door/system/files.h"
#include "door/console/terminal.h"
#include "door/system/text_reader.h"

int dailyConsole = STDOUT_FILENO;

namespace {

// The console colours of the run, bright on black.
const char* const kYellow = "\x1b[0;1;33;40m";
const char* const kLightGreen = "\x1b[0;1;32;40m";
const char* const kLightRed = "\x1b[0;1;31;40m";
const char* const kLightMagenta = "\x1b[0;1;35;40m";
const char* const kBrightWhite = "\x1b[0;1;37;40m";
const char* const kLightCyan = "\x1b[0;1;36;40m";
const char* const kNormal = "\x1b[0m";

bool colouredConsole = false;
// Set once any step of the run has reported a failed file operation.
bool anyStepFailed = false;

// Writes text in colour (on a terminal only), then the line end when asked.
void Console(const std::string& text, const char* colour, bool lineEnd) {
  std::string bytes;
  if (colouredConsole && !text.empty()) bytes = colour + text + kNormal;
  else bytes = text;
  if (lineEnd) bytes += '\n';
  ConsoleWriteAll(dailyConsole, bytes.data(), bytes.size());
}

// Ends a step's progress line: " Done!", or the lines of what failed.
void StepFinished() {
  if (fileProblems.empty()) {
    Console(" Done!", kBrightWhite, true);
    return;
  }
  anyStepFailed = true;
  Console("", kNormal, true);
  for (const std::string& problem : fileProblems) Console("  " + problem, kLightRed, true);
  fileProblems.clear();
}

// Reads the conference table of the configuration file; false when it cannot
// be opened. Sets droppedRecord to the first line of a record cut short.
bool ReadConferences(const std::string& configurationName, std::optional<std::string>& droppedRecord) {
  TextLineReader file;
  if (!FileExists(configurationName) || !file.Open(configurationName)) return false;
  std::string skipped;
  for (int line = 1; line <= 11; ++line) file.ReadLine(skipped);
  droppedRecord = ReadConferenceTable(file, true);
  return true;
}

}  // namespace

int DailyMaintenance(const std::string& configurationName) {
  colouredConsole = isatty(dailyConsole) == 1;
  fileProblems.clear();
  anyStepFailed = false;
  std::optional<std::string> droppedRecord;
  if (!ReadConferences(configurationName, droppedRecord)) {
    Console("File (" + configurationName + ") missing!", kNormal, true);
    Console("", kNormal, true);
    return 1;
  }
  if (colouredConsole) ConsoleWriteAll(dailyConsole, "\x1b[2J\x1b[H", 7);
  Console("Noticor Version #" + versionText, kYellow, true);
  Console("", kNormal, true);
  Console("Daily Maintenance Routines", kLightGreen, true);
  Console("", kNormal, true);
  for (currentConference = 1; currentConference <= conferenceCount; ++currentConference) {
    entryCount = CountEntries();
    Console(conferences[currentConference].name, kLightRed, true);
    Console("Check Expiration Dates & Renumbering...", kLightMagenta, false);
    ExpiryCheck();
    StepFinished();
    Console("Creating News File...", kLightMagenta, false);
    BuildNewsFiles();
    StepFinished();
    Console("", kNormal, true);
  }
  // Where the record would have been handled, so the sysop sees which one it was.
  if (droppedRecord) Console("Incomplete conference record dropped: " + *droppedRecord, kLightRed, true);
  Console("End of Noticor Daily Event!", kLightCyan, true);
  return anyStepFailed ? 1 : 0;
}
