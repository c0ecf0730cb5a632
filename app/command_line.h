#pragma once
// The door's command line: the options, the configuration, the drop file and
// whatever words the host appends, read into one value.
#include <string>
#include <vector>

// Returns the command tail: the arguments joined by single blanks, leading
// blanks removed, cut at the first CR or NUL.
std::string CommandTail(const std::vector<std::string>& arguments);

// The runs that a command tail can start.
enum class ProgramRun { Usage, Version, Daily, Check, Interactive };

// Returns the run that tail starts and sets configurationName to the file it names.
ProgramRun ChooseRun(const std::string& tail, std::string& configurationName);

// How the caller reaches the door.
enum class CallerLine {
  FromHost,     // as the drop file names it: a COM port or a connection handed over open
  StandardIo,   // --stdio: the caller on standard input and output, relayed by the host
  ConnectBack,  // --connect: a TCP port the host listens on for the door
};

// What the command line asks for.
struct CommandLine {
  ProgramRun run = ProgramRun::Usage;
  std::string configurationName;
  std::string dropPath;  // the drop file or a folder holding it; empty: the host directory's
  CallerLine callerLine = CallerLine::FromHost;
  std::string connectAddress;  // --connect's HOST:PORT
  std::string directory;       // --directory's DIR; empty: the one the door was started in
  std::string charset;         // --charset's cp437 or utf8; empty when not given
  std::string problem;         // what is wrong with the line, for standard error; empty when nothing is
};

// Reads arguments (the nightly run's web options already taken out): the
// options, each a word starting "--" before the configuration, then the run
// that the rest names as ChooseRun chooses it. Of an interactive run's words,
// the first is the configuration (the whole rest when that names an existing
// file: a name with blanks), the next is the drop file or its folder when it
// names an existing file or folder, and any other is ignored (hosts append
// node and socket numbers). Names are looked up relative to the directory
// option when it is given. problem says what is wrong: an unknown option, an
// option's missing or wrong value, two callers' lines, options without a
// configuration.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments);

// Returns true when address is HOST:PORT with a port of 1 to 65535 and a
// host that is not empty ([...] around an IPv6 address).
bool IsConnectAddress(const std::string& address);
