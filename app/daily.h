#pragma once
// The nightly run: for every conference, expired entries out, gaps closed,
// NEWS files rebuilt; reported on the local console, not through the door.
#include <unistd.h>

#include <string>
#include <vector>

// How a nightly run goes, as the command line or a test asks.
struct DailyOptions {
  // The descriptor the run reports on.
  int console = STDOUT_FILENO;
  // How many conferences it works on at once, in worker processes: 0 takes
  // NOTICOR_DAILY_JOBS, else the processors it may use, at most 4.
  int jobs = 0;
  // When set, receives who maintained each conference, in the configuration's
  // order: 0 the run's own process, k its k-th worker.
  std::vector<int>* doneBy = nullptr;
};

// Runs the daily maintenance of every conference in configurationName;
// colours go out only when the console is a terminal. Returns the exit code
// for the scheduler: 1 when the configuration is missing, any file operation
// failed (a file that stands but cannot be read included) or conference
// records after the 99th were left out, else 0.
int DailyMaintenance(const std::string& configurationName, const DailyOptions& options = {});
