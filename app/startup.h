#pragma once
// The program's entry: choosing the run from the command line.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "door/console/caller_charset.h"

// Sets charset to the caller's character set: option (the command line's
// --charset value, already checked; empty when not given) when given, else
// environment (NOTICOR_CHARSET's value, nullptr when unset), else code page 437.
// Returns the problem as one line when environment names no character set, else "".
std::string ChooseCallerCharset(const std::string& option, const char* environment, CallerCharset& charset);

// Returns the usage text shown when the program is started without an argument or with --help.
std::string UsageText();

// Returns the line that --version prints: the program's name and version.
std::string VersionLine();

// The interactive run: the caller's line that the command line names taken up
// ("Could Not Initialize Communications Port" on standard error and the end
// when it cannot be), the configuration read whole ("Could Not Read " + name
// on the local screen, to the caller when the line is known and on standard
// error, a 5-second pause and the end when it cannot be), the door start-up,
// the conference table, the application's screens. A run-time failure inside
// it ends at the door's error handler. Never returns.
void InteractiveRun(const CommandLine& line);

// Runs the usage text, the version line, the daily run, the check run or the
// interactive run that the command line names, in the directory it names;
// returns the exit code: the daily run's (1 when it failed), the check's (1
// when it found problems), 1 for a command line that is wrong or a directory
// that cannot be entered (one line on standard error), else 0.
int ProgramStart(const std::vector<std::string>& arguments);
