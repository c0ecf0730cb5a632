#pragma once
// The nightly run: for every conference, expired entries out, gaps closed,
// NEWS files rebuilt; reported on the local console, not through the door.
#include <string>
#include <vector>

// The descriptor the daily run reports on: stdout unless a test puts another there.
extern int dailyConsole;

// How many conferences the daily run works on at once, in worker processes:
// 0 (as it starts) takes NOTICOR_DAILY_JOBS, else the processors it may use, at most 4.
extern int dailyJobs;

// Runs the daily maintenance of every conference in configurationName;
// colours go out only when dailyConsole is a terminal. Returns the exit code
// for the scheduler: 1 when the configuration is missing, any file operation
// failed (a file that stands but cannot be read included) or conference
// records after the 99th were left out, else 0. When doneBy is given, it
// receives who maintained each conference, in the configuration's order: 0
// this process, k its k-th worker.
int DailyMaintenance(const std::string& configurationName, std::vector<int>* doneBy = nullptr);
