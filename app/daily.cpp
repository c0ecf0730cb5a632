#include "app/daily.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/conference_lock.h"
#include "app/configuration.h"
#include "app/entry_store.h"
#include "app/expiry.h"
#include "app/news_builder.h"
#include "app/news_state.h"
#include "app/web_publish.h"
#include "door/system/files.h"
#include "door/system/os_io.h"

int dailyConsole = STDOUT_FILENO;
int dailyJobs = 0;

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
// Where a worker keeps what a conference prints until the run prints it in order; null: the console.
std::string* consoleCapture = nullptr;

// Writes text in colour (on a terminal only), then the line end when asked.
void Console(const std::string& text, const char* colour, bool lineEnd) {
  std::string bytes;
  if (colouredConsole && !text.empty()) bytes = colour + text + kNormal;
  else bytes = text;
  if (lineEnd) bytes += '\n';
  if (consoleCapture) consoleCapture->append(bytes);
  else WriteAll(dailyConsole, bytes.data(), bytes.size());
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

// Prints conference n's name, maintains it and ends its lines; returns whether a step failed.
bool MaintainConferenceNumber(int n) {
  anyStepFailed = false;
  news.currentConference = n;
  Console(news.settings.conferences[n].name, kLightRed, true);
  MaintainConference();
  Console("", kNormal, true);
  return anyStepFailed;
}

// What a worker sends for each conference it has done, then the bytes it printed.
struct ReportHead {
  int32_t conference;
  int32_t failed;
  uint32_t length;
  int64_t systemCalls;  // made for this conference, so the run's count stays whole
  WebIndexRow web;       // what the index shows of it
};

// A name as it stands for a file on a board that ignores case: "A/./news" and "a/NEWS" are one.
std::string FoldedName(const std::string& name) {
  std::string folded = std::filesystem::path(name).lexically_normal().string();
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Returns the conferences 1..count in groups, each in order: those that share
// entry files (plain or graphics copies), a lock, a journal or a NEWS file are
// one group, so that one worker does them one after the other as a run on its own would.
std::vector<std::vector<int>> ConferenceGroups() {
  const int count = news.settings.conferenceCount;
  // Each conference's group, named by its first conference.
  std::vector<int> groupOf(static_cast<size_t>(count) + 1);
  std::map<std::string, int> firstWith;
  for (int n = 1; n <= count; ++n) {
    groupOf[static_cast<size_t>(n)] = n;
    const ConferenceRecord& record = news.settings.conferences[n];
    for (const std::string& name :
         {record.entryPrefix, record.entryPrefix + "G", record.plainNewsFile, record.graphicsNewsFile}) {
      auto [at, fresh] = firstWith.emplace(FoldedName(name), n);
      const int joined = groupOf[static_cast<size_t>(at->second)], mine = groupOf[static_cast<size_t>(n)];
      if (fresh || joined == mine) continue;
      for (int& group : groupOf)
        if (group == std::max(joined, mine)) group = std::min(joined, mine);
    }
  }
  std::vector<std::vector<int>> groups;
  std::map<int, size_t> indexOf;
  for (int n = 1; n <= count; ++n) {
    auto [at, fresh] = indexOf.emplace(groupOf[static_cast<size_t>(n)], groups.size());
    if (fresh) groups.emplace_back();
    groups[at->second].push_back(n);
  }
  return groups;
}

// Returns how many workers the run may use: NOTICOR_DAILY_JOBS (1-64) when
// set, else the processors this process may run on, at most 4.
int JobsWanted() {
  if (dailyJobs > 0) return dailyJobs;
  if (const char* text = std::getenv("NOTICOR_DAILY_JOBS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1 && value <= 64) return static_cast<int>(value);
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int available = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return std::clamp(available, 1, 4);
}

// One worker's end of the run: its process, the pipe it reports on, and what has come so far.
struct Worker {
  pid_t pid = -1;
  int reports = -1;
  std::string received;
};

// In a worker: maintains its conferences in order, sending each one's report; never returns.
[[noreturn]] void RunWorker(const std::vector<int>& conferences, int reports, pid_t parent) {
  // A run that is killed takes its workers with it; what they leave, the journals finish.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  for (int n : conferences) {
    std::string printed;
    consoleCapture = &printed;
    const long long callsBefore = SystemCallsMade();
    const bool failed = MaintainConferenceNumber(n);
    consoleCapture = nullptr;
    const ReportHead head{n, failed ? 1 : 0, static_cast<uint32_t>(printed.size()), SystemCallsMade() - callsBefore,
                          WebIndexRowOf(n)};
    std::string frame(reinterpret_cast<const char*>(&head), sizeof head);
    frame += printed;
    if (!WriteAll(reports, frame.data(), frame.size())) _exit(1);
  }
  _exit(0);
}

// Moves the whole reports in worker's buffer into done.
void TakeReports(Worker& worker, std::vector<std::optional<std::pair<std::string, bool>>>& done) {
  size_t at = 0;
  while (worker.received.size() - at >= sizeof(ReportHead)) {
    ReportHead head;
    std::memcpy(&head, worker.received.data() + at, sizeof head);
    if (worker.received.size() - at - sizeof head < head.length) break;
    NoteSystemCallsOfWorker(head.systemCalls);
    NoteWebIndexRow(head.conference, head.web);
    if (head.conference >= 1 && static_cast<size_t>(head.conference) < done.size())
      done[static_cast<size_t>(head.conference)] =
          std::make_pair(worker.received.substr(at + sizeof head, head.length), head.failed != 0);
    at += sizeof head + head.length;
  }
  worker.received.erase(0, at);
}

// Maintains every conference, the groups shared out among up to jobs worker
// processes (conferences in different folders go on at the same time), and
// prints each conference's lines in the configuration's order as soon as the
// ones before it are printed. A conference whose worker could not start or
// died is done here in its turn; returns whether any step failed.
bool MaintainAllConferences(int jobs) {
  const std::vector<std::vector<int>> groups = ConferenceGroups();
  const int workerCount = std::min<int>(jobs, static_cast<int>(groups.size()));
  std::vector<Worker> workers;
  if (workerCount > 1) {
    std::vector<std::vector<int>> shares(static_cast<size_t>(workerCount));
    for (size_t g = 0; g < groups.size(); ++g) {
      auto& share = shares[g % shares.size()];
      share.insert(share.end(), groups[g].begin(), groups[g].end());
    }
    const pid_t parent = getpid();
    for (auto& share : shares) {
      std::sort(share.begin(), share.end());
      int line[2];
      if (pipe2(line, O_CLOEXEC) != 0) break;
      const pid_t pid = fork();
      if (pid == 0) {
        close(line[0]);
        for (const Worker& other : workers) close(other.reports);
        RunWorker(share, line[1], parent);
      }
      close(line[1]);
      if (pid < 0) {
        close(line[0]);
        break;
      }
      workers.push_back({pid, line[0], {}});
    }
  }
  std::vector<std::optional<std::pair<std::string, bool>>> done(static_cast<size_t>(news.settings.conferenceCount) + 1);
  bool failed = false;
  int nextToPrint = 1;
  auto printReady = [&] {
    for (; nextToPrint <= news.settings.conferenceCount && done[static_cast<size_t>(nextToPrint)]; ++nextToPrint) {
      const auto& [printed, stepFailed] = *done[static_cast<size_t>(nextToPrint)];
      WriteAll(dailyConsole, printed.data(), printed.size());
      failed = failed || stepFailed;
    }
  };
  for (size_t reporting = workers.size(); reporting > 0;) {
    std::vector<pollfd> ready;
    for (const Worker& worker : workers)
      if (worker.reports >= 0) ready.push_back({worker.reports, POLLIN, 0});
    if (poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (Worker& worker : workers) {
      auto it = std::find_if(ready.begin(), ready.end(), [&](const pollfd& p) { return p.fd == worker.reports; });
      if (it == ready.end() || !(it->revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[16384];
      const ssize_t got = read(worker.reports, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(worker.reports);
        worker.reports = -1;
        --reporting;
        continue;
      }
      worker.received.append(chunk, static_cast<size_t>(got));
      TakeReports(worker, done);
    }
    printReady();
  }
  for (Worker& worker : workers) {
    if (worker.reports >= 0) close(worker.reports);
    while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // What no worker reported, this process does now, in its turn.
  for (printReady(); nextToPrint <= news.settings.conferenceCount; printReady()) {
    failed = MaintainConferenceNumber(nextToPrint) || failed;
    ++nextToPrint;
  }
  return failed;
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
  StartWebOutput(configuration.host.bbsName);
  ReportProblems();
  const bool webStartFailed = anyStepFailed;
  const bool failed = MaintainAllConferences(JobsWanted());
  anyStepFailed = failed || webStartFailed;
  // Where the record would have been handled, so the sysop sees which one it was.
  if (configuration.droppedRecord)
    Console("Incomplete conference record dropped: " + *configuration.droppedRecord, kLightRed, true);
  // Those conferences get no maintenance at all: a failure the sysop must mend.
  if (const int leftOut = configuration.recordsLeftOut; leftOut > 0) {
    Console(std::to_string(leftOut) + (leftOut == 1 ? " conference record" : " conference records") + " after the " +
                std::to_string(kMostConferences) + "th left out",
            kLightRed, true);
    anyStepFailed = true;
  }
  if (WebOutputOn()) {
    Console("Creating Web Index...", kLightMagenta, false);
    FinishWebOutput();
    StepFinished();
  }
  Console("End of Noticor Daily Event!", kLightCyan, true);
  return anyStepFailed ? 1 : 0;
}
