#pragma once
// The nightly run's worker processes: each maintains its share of the
// conferences and sends back what each one printed; the run collects the
// reports and prints them in the configuration's order, each as soon as the
// ones before it are printed.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Maintains conference n, keeping what it prints in printed; returns whether a step failed.
using ConferenceMaintenance = std::function<bool(int n, std::string& printed)>;

// What the run has of a conference done.
struct ConferenceDone {
  std::string printed;
  bool failed = false;
  int doneBy = 0;  // 0 the run's own process, k its k-th worker
};

// Conferences 1..count as they are done, printed in their order.
class ConferencesInOrder {
 public:
  // print writes what a conference printed to the console.
  ConferencesInOrder(int count, std::function<void(const std::string&)> print);

  // Keeps what conference n left (a number outside 1..count is ignored), then
  // prints every conference from the next one on that is done.
  void Take(int n, ConferenceDone done);
  // Notes that the run's own process did the next conference, printing as it
  // went; then prints those after it that are done.
  void DoneHere(bool failed);
  // Returns the next conference not yet printed, 0 once all are.
  int Next() const;
  // Returns true when any conference printed so far had a step fail.
  bool AnyFailed() const { return anyFailed_; }
  // Returns who did each conference printed so far, in order: 0 the run's own process, k its k-th worker.
  const std::vector<int>& DoneBy() const { return doneBy_; }

 private:
  void PrintReady();

  std::function<void(const std::string&)> print_;
  std::vector<std::optional<ConferenceDone>> done_;  // conference n at n - 1
  size_t next_ = 0;                                  // where done_ is printed up to
  bool anyFailed_ = false;
  std::vector<int> doneBy_;
};

// Returns the groups shared out among workers shares: group g in share g mod
// workers, each share's conferences in order.
std::vector<std::vector<int>> SharedOut(const std::vector<std::vector<int>>& groups, int workers);

// The worker processes of one run. Their end: every pipe closed, every worker waited for.
class NightlyWorkers {
 public:
  NightlyWorkers() = default;
  NightlyWorkers(const NightlyWorkers&) = delete;
  NightlyWorkers& operator=(const NightlyWorkers&) = delete;
  ~NightlyWorkers();

  // Starts a worker for each share, which maintains its conferences in order
  // and sends each one's report; stops at the first that cannot be started,
  // leaving its conferences and those of the shares after it to the run.
  void Start(const std::vector<std::vector<int>>& shares, const ConferenceMaintenance& maintain);
  // Waits until a worker has sent more or ended and hands each whole report
  // to done; returns false once every worker has ended or the wait failed.
  bool Collect(ConferencesInOrder& done);

 private:
  // One worker's end: its process, the pipe it reports on, and what has come so far.
  struct Worker {
    pid_t pid = -1;
    int reports = -1;
    std::string received;
  };

  // Reads what worker number (from 1) has sent when its poll events say it
  // may, closing its pipe at the end; hands the whole reports to done.
  static void ReadReports(Worker& worker, int number, short events, ConferencesInOrder& done);

  std::vector<Worker> workers_;
};
