#include "app/daily.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "app/conference_lock.h"
#include "app/configuration.h"
#include "app/entry_store.h"
#include "app/expiry.h"
#include "app/news_builder.h"
#include "app/news_state.h"
#include "door/system/files.h"
#include "door/system/os_io.h"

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
  WriteAll(dailyConsole, bytes.data(), bytes.size());
}

// Prints the lines of what failed, each in light red.
void ReportProblems() {
  anyStepFailed = anyStepFailed || !news.fileProblems.empty();
  for (const std::string& problem : news.fileProblems) Console("  " + problem, kLightRed, true);
  news.fileProblems.clear();
}

// Ends a step's progress line: " Done!", or the lines of what failed.
void StepFinished() {
  if (news.fileProblems.empty()) {
    Console(" Done!", kBrightWhite, true);
    return;
  }
  Console("", kNormal, true);
  ReportProblems();
}

// Expires, renumbers and rebuilds the current conference while holding its
// lock; one that another run holds all the while is reported and left alone.
void MaintainConference() {
  ConferenceLock lock;
  if (!lock.Acquire()) {
    ReportProblems();
    return;
  }
  // The conference's folder is read once for both steps, once no other run can change it.
  FolderIndexScope index;
  Console("Check Expiration Dates & Renumbering...", kLightMagenta, false);
  // Finishes first what a stopped run left, counting afresh then.
  ExpireCountedEntries();
  StepFinished();
  Console("Creating News File...", kLightMagenta, false);
  BuildNewsFiles();
  StepFinished();
}

}  // namespace

int DailyMaintenance(const std::string& configurationName) {
  colouredConsole = isatty(dailyConsole) == 1;
  news.fileProblems.clear();
  anyStepFailed = false;
  Configuration configuration;
  if (!ReadConfiguration(configurationName, true, configuration)) {
    Console("File (" + configurationName + ") missing!", kNormal, true);
    Console("", kNormal, true);
    return 1;
  }
  if (colouredConsole) WriteAll(dailyConsole, "\x1b[2J\x1b[H", 7);
  Console("Noticor Version #" + versionText, kYellow, true);
  Console("", kNormal, true);
  Console("Daily Maintenance Routines", kLightGreen, true);
  Console("", kNormal, true);
  news.settings = std::move(configuration.settings);
  news.configurationName = configurationName;
  EntryFoldersResolvedOnce resolvedOnce;
  for (news.currentConference = 1; news.currentConference <= news.settings.conferenceCount; ++news.currentConference) {
    Console(news.settings.conferences[news.currentConference].name, kLightRed, true);
    MaintainConference();
    Console("", kNormal, true);
  }
  // Where the record would have been handled, so the sysop sees which one it was.
  if (configuration.droppedRecord)
    Console("Incomplete conference record dropped: " + *configuration.droppedRecord, kLightRed, true);
  Console("End of Noticor Daily Event!", kLightCyan, true);
  return anyStepFailed ? 1 : 0;
}
