/*
 * Spreads conference maintenance over forked processes and prints the results in conference order,
 * whatever order they finish in. SharedOut deals out the groups, Start forks one process per
 * share, and each sends its reports down its own pipe. Collect polls those pipes, ReadReports
 * gathers the bytes and TakeReports cuts out whole reports for ConferencesInOrder. Forked memory
 * is not shared, so whatever the run needs from a worker must travel in a report. A conference
 * without a report holds up the printing at Next() until DoneHere steps past it.
 */
#include "app/nightly_workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "app/web_publish.h"
#include "door/system/os_io.h"

namespace {

// What a worker sends for each conference it has done, then the bytes it printed.
struct ReportHead {
  int32_t conference;
  int32_t failed;
  uint32_t length;
  WebIndexRow web;  // what the index shows of it
};

// How much of a worker's pipe is read at a time.
constexpr size_t kReadChunk = 16384;

// In a worker: maintains its conferences in order, sending each one's report; never returns.
[[noreturn]] void RunWorker(const std::vector<int>& conferences, const ConferenceMaintenance& maintain, int reports,
                            pid_t parent) {
  // A run that is killed takes its workers with it; what they leave, the journals finish.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before prctl took effect; no signal would come then, but the parent's
  // id has changed.
  if (getppid() != parent) _exit(1);
  for (int n : conferences) {
    std::string printed;
    const bool failed = maintain(n, printed);
    const ReportHead head{n, failed ? 1 : 0, static_cast<uint32_t>(printed.size()), WebIndexRowOf(n)};
    std::string frame(reinterpret_cast<const char*>(&head), sizeof head);
    frame += printed;
    if (!WriteAll(reports, frame.data(), frame.size())) _exit(1);
  }
  // Unlike exit, this skips the exit handlers and stdio buffers inherited from the run, which
  // would otherwise be flushed twice.
  _exit(0);
}

// Hands the whole reports at the start of received to done, as sent by worker
// number (from 1), and drops them from received; a report cut short stays for the rest.
void TakeReports(std::string& received, int number, ConferencesInOrder& done) {
  size_t at = 0;
  while (received.size() - at >= sizeof(ReportHead)) {
    ReportHead head;
    std::memcpy(&head, received.data() + at, sizeof head);
    // Subtracting keeps the sum from overflowing; the loop condition ensures that at least a head
    // is left.
    if (received.size() - at - sizeof head < head.length) break;
    NoteWebIndexRow(head.conference, head.web);
    done.Take(head.conference, {received.substr(at + sizeof head, head.length), head.failed != 0, number});
    at += sizeof head + head.length;
  }
  received.erase(0, at);
}

}  // namespace

ConferencesInOrder::ConferencesInOrder(int count, std::function<void(const std::string&)> print)
    : print_(std::move(print)), done_(static_cast<size_t>(std::max(count, 0))) {}

void ConferencesInOrder::Take(int n, ConferenceDone done) {
  if (n < 1 || static_cast<size_t>(n) > done_.size()) return;
  done_[static_cast<size_t>(n - 1)] = std::move(done);
  PrintReady();
}

void ConferencesInOrder::DoneHere(bool failed) {
  if (next_ == done_.size()) return;
  anyFailed_ = anyFailed_ || failed;
  doneBy_.push_back(0);
  ++next_;
  PrintReady();
}

int ConferencesInOrder::Next() const { return next_ < done_.size() ? static_cast<int>(next_) + 1 : 0; }

void ConferencesInOrder::PrintReady() {
  // With three conferences, Take(2) prints nothing; Take(1) then prints 1 and 2, and Next()
  // returns 3.
  for (; next_ < done_.size() && done_[next_]; ++next_) {
    const ConferenceDone& conference = *done_[next_];
    print_(conference.printed);
    anyFailed_ = anyFailed_ || conference.failed;
    doneBy_.push_back(conference.doneBy);
  }
}

std::vector<std::vector<int>> SharedOut(const std::vector<std::vector<int>>& groups, int workers) {
  std::vector<std::vector<int>> shares(static_cast<size_t>(std::max(workers, 1)));
  for (size_t g = 0; g < groups.size(); ++g) {
    // Five groups for two workers: groups 0, 2 and 4 go to the first share, 1 and 3 to the second.
    std::vector<int>& share = shares[g % shares.size()];
    share.insert(share.end(), groups[g].begin(), groups[g].end());
  }
  for (std::vector<int>& share : shares) std::sort(share.begin(), share.end());
  return shares;
}

NightlyWorkers::~NightlyWorkers() {
  for (Worker& worker : workers_) {
    // Closed before the wait: a worker blocked on a full pipe then fails its write and ends,
    // instead of hanging both processes.
    if (worker.reports >= 0) close(worker.reports);
    while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void NightlyWorkers::Start(const std::vector<std::vector<int>>& shares, const ConferenceMaintenance& maintain) {
  const pid_t parent = getpid();
  for (const std::vector<int>& share : shares) {
    int line[2];
    if (pipe2(line, O_CLOEXEC) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(line[0]);
      // A read end kept here would hold another worker's pipe open after the run had closed it.
      for (const Worker& other : workers_) close(other.reports);
      RunWorker(share, maintain, line[1], parent);
    }
    // Only the worker may hold the write end, or its exit would never show as end of file.
    close(line[1]);
    if (pid < 0) {
      close(line[0]);
      return;
    }
    workers_.push_back({pid, line[0], {}});
  }
}

bool NightlyWorkers::Collect(ConferencesInOrder& done) {
  std::vector<pollfd> ready;
  for (const Worker& worker : workers_)
    if (worker.reports >= 0) ready.push_back({worker.reports, POLLIN, 0});
  if (ready.empty()) return false;
  if (poll(ready.data(), ready.size(), -1) < 0) return errno == EINTR;
  for (size_t w = 0; w < workers_.size(); ++w) {
    Worker& worker = workers_[w];
    // Matched by descriptor, since ready leaves out finished workers and its positions can differ
    // from those in workers_.
    const auto it = std::find_if(ready.begin(), ready.end(), [&](const pollfd& p) { return p.fd == worker.reports; });
    if (it != ready.end()) ReadReports(worker, static_cast<int>(w) + 1, it->revents, done);
  }
  return true;
}

void NightlyWorkers::ReadReports(Worker& worker, int number, short events, ConferencesInOrder& done) {
  if (!(events & (POLLIN | POLLHUP | POLLERR))) return;
  char chunk[kReadChunk];
  const ssize_t got = read(worker.reports, chunk, sizeof chunk);
  if (got < 0 && errno == EINTR) return;
  // End of file or a read error: a report cut short in received is never handed on.
  if (got <= 0) {
    close(worker.reports);
    worker.reports = -1;
    return;
  }
  worker.received.append(chunk, static_cast<size_t>(got));
  TakeReports(worker.received, number, done);
}
