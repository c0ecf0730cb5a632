#include "app/daily.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/conference_lock.h"
#include "app/configuration.h"
#include "app/entry_store.h"
#include "app/expiry.h"
#include "app/news_builder.h"
#include "app/news_state.h"
#include "app/nightly_workers.h"
#include "app/web_publish.h"
#include "door/system/folder_index.h"
#include "door/system/os_io.h"

namespace {

// The console colours of the run, bright on black.
const char* const kYellow = "\x1b[0;1;33;40m";
const char* const kLightGreen = "\x1b[0;1;32;40m";
const char* const kLightRed = "\x1b[0;1;31;40m";
const char* const kLightMagenta = "\x1b[0;1;35;40m";
const char* const kBrightWhite = "\x1b[0;1;37;40m";
const char* const kLightCyan = "\x1b[0;1;36;40m";
const char* const kNormal = "\x1b[0m";
// A coloured console is cleared first, the cursor put home.
const char* const kClearConsole = "\x1b[2J\x1b[H";

// The workers a run may be asked for, and those it takes by itself at most.
constexpr long kMostJobs = 64;
constexpr int kMostJobsUnasked = 4;

// One nightly run's console and how its steps have gone.
class NightlyRun {
 public:
  explicit NightlyRun(int console) : console_(console), coloured_(isatty(console) == 1) {}

  // Writes text in colour (on a terminal only), then the line end when asked.
  void Console(const std::string& text, const char* colour, bool lineEnd);
  // Writes bytes to the console as they stand.
  void Write(const std::string& bytes) { WriteAll(console_, bytes.data(), bytes.size()); }
  // Returns true when the console is a terminal, which gets colours.
  bool Coloured() const { return coloured_; }
  // Prints the lines of what failed, each in light red.
  void ReportProblems();
  // Ends a step's progress line: " Done!", or the lines of what failed.
  void StepFinished();
  // Prints conference n's name, maintains it and ends its lines; returns whether a step failed.
  bool MaintainConferenceNumber(int n);
  // Until the next call, what the run prints goes into capture (null: the console again).
  void CaptureInto(std::string* capture) { capture_ = capture; }
  // Returns true when a step has reported a failed file operation since the
  // conference began or the run last said whether one failed.
  bool AnyStepFailed() const { return anyStepFailed_; }
  void SetFailed(bool failed) { anyStepFailed_ = failed; }

 private:
  void MaintainConference();

  int console_;
  bool coloured_;
  bool anyStepFailed_ = false;
  // Where a worker keeps what a conference prints until the run prints it in order; null: the console.
  std::string* capture_ = nullptr;
};

void NightlyRun::Console(const std::string& text, const char* colour, bool lineEnd) {
  std::string bytes;
  if (coloured_ && !text.empty()) bytes = colour + text + kNormal;
  else bytes = text;
  if (lineEnd) bytes += '\n';
  if (capture_) capture_->append(bytes);
  else Write(bytes);
}

void NightlyRun::ReportProblems() {
  anyStepFailed_ = anyStepFailed_ || !news.fileProblems.empty();
  for (const std::string& problem : news.fileProblems) Console("  " + problem, kLightRed, true);
  news.fileProblems.clear();
}

void NightlyRun::StepFinished() {
  if (news.fileProblems.empty()) {
    Console(" Done!", kBrightWhite, true);
    return;
  }
  Console("", kNormal, true);
  ReportProblems();
}

// Expires, renumbers and rebuilds the current conference while holding its
// lock; one that another run holds all the while is reported and left alone.
void NightlyRun::MaintainConference() {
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
  WebPagesDuringBuild pages;
  BuildNewsFiles();
  // The web pages follow NEWS files that were rebuilt; otherwise the old pages stay.
  const bool rebuilt = news.fileProblems.empty();
  StepFinished();
  if (rebuilt && WebConferencePublished(news.currentConference)) {
    Console("Creating Web Pages...", kLightMagenta, false);
    PublishWebPages();
    StepFinished();
  }
}

bool NightlyRun::MaintainConferenceNumber(int n) {
  anyStepFailed_ = false;
  news.currentConference = n;
  Console(news.settings.Conference(n).name, kLightRed, true);
  MaintainConference();
  Console("", kNormal, true);
  return anyStepFailed_;
}

// A name as it stands for a file on a board that ignores case: "A/./news" and "a/NEWS" are one.
std::string FoldedName(const std::string& name) {
  std::string folded = std::filesystem::path(name).lexically_normal().string();
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Returns the group of each conference of the table (conference n at n - 1),
// named by the place of its first conference: those that share entry files
// (plain or graphics copies), a lock, a journal or a NEWS file are one group.
std::vector<size_t> GroupOfEach() {
  const std::vector<ConferenceRecord>& table = news.settings.conferences;
  std::vector<size_t> groupOf(table.size());
  std::map<std::string, size_t> firstWith;
  for (size_t i = 0; i < table.size(); ++i) {
    groupOf[i] = i;
    const ConferenceRecord& record = table[i];
    for (const std::string& name :
         {record.entryPrefix, record.entryPrefix + "G", record.plainNewsFile, record.graphicsNewsFile}) {
      auto [at, fresh] = firstWith.emplace(FoldedName(name), i);
      const size_t joined = groupOf[at->second], mine = groupOf[i];
      if (fresh || joined == mine) continue;
      for (size_t& group : groupOf)
        if (group == std::max(joined, mine)) group = std::min(joined, mine);
    }
  }
  return groupOf;
}

// Returns the conferences 1..count in groups, each in order, so that one
// worker does those sharing files one after the other as a run on its own would.
std::vector<std::vector<int>> ConferenceGroups() {
  const std::vector<size_t> groupOf = GroupOfEach();
  std::vector<std::vector<int>> groups;
  std::map<size_t, size_t> indexOf;
  for (size_t i = 0; i < groupOf.size(); ++i) {
    auto [at, fresh] = indexOf.emplace(groupOf[i], groups.size());
    if (fresh) groups.emplace_back();
    groups[at->second].push_back(static_cast<int>(i) + 1);
  }
  return groups;
}

// Returns how many workers the run may use: jobs when above 0, else
// NOTICOR_DAILY_JOBS (1-64) when set, else the processors this process may run on, at most 4.
int JobsWanted(int jobs) {
  if (jobs > 0) return jobs;
  if (const char* text = std::getenv("NOTICOR_DAILY_JOBS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1 && value <= kMostJobs) return static_cast<int>(value);
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int available = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return std::clamp(available, 1, kMostJobsUnasked);
}

// Maintains every conference, the groups shared out among up to jobs worker
// processes (conferences in different folders go on at the same time), and
// prints each conference's lines in the configuration's order as soon as the
// ones before it are printed. A conference whose worker could not start or
// died is done here in its turn; returns whether any step failed and puts
// into doneBy who did each conference.
bool MaintainAllConferences(NightlyRun& run, int jobs, std::vector<int>& doneBy) {
  const std::vector<std::vector<int>> groups = ConferenceGroups();
  const int workerCount = std::min<int>(jobs, static_cast<int>(groups.size()));
  ConferencesInOrder inOrder(news.settings.ConferenceCount(), [&](const std::string& printed) { run.Write(printed); });
  {
    NightlyWorkers workers;
    if (workerCount > 1)
      workers.Start(SharedOut(groups, workerCount), [&](int n, std::string& printed) {
        run.CaptureInto(&printed);
        const bool failed = run.MaintainConferenceNumber(n);
        run.CaptureInto(nullptr);
        return failed;
      });
    while (workers.Collect(inOrder)) {
    }
  }  // every worker has ended
  // What no worker reported, this process does now, in its turn.
  for (int n; (n = inOrder.Next()) != 0;) inOrder.DoneHere(run.MaintainConferenceNumber(n));
  doneBy = inOrder.DoneBy();
  return inOrder.AnyFailed();
}

// Prints the run's heading, the screen cleared first on a terminal.
void PrintHeading(NightlyRun& run) {
  if (run.Coloured()) run.Write(kClearConsole);
  run.Console("Noticor Version #" + versionText, kYellow, true);
  run.Console("", kNormal, true);
  run.Console("Daily Maintenance Routines", kLightGreen, true);
  run.Console("", kNormal, true);
}

// Names the conference records of the file that the run did not take.
void ReportRecordsNotTaken(NightlyRun& run, const Configuration& configuration) {
  // Where the record would have been handled, so the sysop sees which one it was.
  if (configuration.droppedRecord)
    run.Console("Incomplete conference record dropped: " + *configuration.droppedRecord, kLightRed, true);
  // Those conferences get no maintenance at all: a failure the sysop must mend.
  if (const int leftOut = configuration.recordsLeftOut; leftOut > 0) {
    run.Console(std::to_string(leftOut) + (leftOut == 1 ? " conference record" : " conference records") +
                    " after the " + std::to_string(kMostConferences) + "th left out",
                kLightRed, true);
    run.SetFailed(true);
  }
}

}  // namespace

int DailyMaintenance(const std::string& configurationName, const DailyOptions& options) {
  NightlyRun run(options.console);
  news.fileProblems.clear();
  Configuration configuration;
  if (!ReadConfiguration(configurationName, true, configuration)) {
    run.Console("File (" + configurationName + ") missing!", kNormal, true);
    run.Console("", kNormal, true);
    return 1;
  }
  PrintHeading(run);
  news.settings = std::move(configuration.settings);
  news.configurationName = configurationName;
  EntryFoldersResolvedOnce resolvedOnce;
  StartWebOutput(configuration.host.bbsName);
  run.ReportProblems();
  const bool webStartFailed = run.AnyStepFailed();
  std::vector<int> whoDidEach;
  const bool failed = MaintainAllConferences(run, JobsWanted(options.jobs), whoDidEach);
  if (options.doneBy) *options.doneBy = std::move(whoDidEach);
  run.SetFailed(failed || webStartFailed);
  ReportRecordsNotTaken(run, configuration);
  if (WebOutputOn()) {
    run.Console("Creating Web Index...", kLightMagenta, false);
    FinishWebOutput();
    run.StepFinished();
  }
  run.Console("End of Noticor Daily Event!", kLightCyan, true);
  return run.AnyStepFailed() ? 1 : 0;
}
