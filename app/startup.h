#pragma once
// The program's entry: choosing the run from the command tail.
#include <string>
#include <vector>

// Returns the command tail: the arguments joined by single blanks, leading
// blanks removed, cut at the first CR or NUL.
std::string CommandTail(const std::vector<std::string>& arguments);

// The runs that a command tail can start.
enum class ProgramRun { Usage, Version, Daily, Interactive };

// Returns the run that tail starts and sets configurationName to the file it names.
ProgramRun ChooseRun(const std::string& tail, std::string& configurationName);

// Returns the usage text shown when the program is started without an argument or with --help.
std::string UsageText();

// Returns the line that --version prints: the program's name and version.
std::string VersionLine();

// Runs the usage text, the version line, the daily run or the interactive run
// that the tail names; returns the exit code: the daily run's (1 when it failed), else 0.
int ProgramStart(const std::vector<std::string>& arguments);
