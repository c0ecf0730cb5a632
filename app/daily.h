#pragma once
// The nightly run: for every conference, expired entries out, gaps closed,
// NEWS files rebuilt; reported on the local console, not through the door.
#include <string>

// The descriptor the daily run reports on: stdout unless a test puts another there.
extern int dailyConsole;

// Runs the daily maintenance of every conference in configurationName and
// returns; colours go out only when dailyConsole is a terminal.
void DailyMaintenance(const std::string& configurationName);
