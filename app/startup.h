#pragma once
// The program's entry: choosing the run from the command tail.
#include <string>
#include <vector>

// Returns the command tail: the arguments joined by single blanks, leading
// blanks removed, cut at the first CR or NUL.
std::string CommandTail(const std::vector<std::string>& arguments);

// The runs that a command tail can start.
enum class ProgramRun { Usage, Version, Daily, Check, Interactive };

// Returns the run that tail starts and sets configurationName to the file it names.
ProgramRun ChooseRun(const std::string& tail, std::string& configurationName);

// Returns the usage text shown when the program is started without an argument or with --help.
std::string UsageText();

// Returns the line that --version prints: the program's name and version.
std::string VersionLine();

// The interactive run: the configuration read whole ("Could Not Read " + name
// on the local screen, a 5-second pause and the end when it cannot be), the
// door start-up, the conference table, the application's screens. A run-time
// failure inside it ends at the door's error handler. Never returns.
void InteractiveRun(const std::string& configurationName);

// Runs the usage text, the version line, the daily run, the check run or the
// interactive run that the tail names; returns the exit code: the daily
// run's (1 when it failed), the check's (1 when it found problems), else 0.
int ProgramStart(const std::vector<std::string>& arguments);
