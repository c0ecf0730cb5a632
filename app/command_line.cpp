#include "app/command_line.h"

#include <cstdlib>

#include "app/configuration.h"
#include "door/console/caller_charset.h"
#include "door/system/dos_names.h"
#include "door/system/file_operations.h"

namespace {

constexpr long kHighestPort = 65535;

// The options, one row each: its word and whether the next word is its value.
enum class OptionKind { Stdio, Connect, Directory, Charset };

struct OptionRow {
  const char* word;
  OptionKind kind;
  bool takesValue;
};

constexpr OptionRow kOptionRows[] = {
    {"--stdio", OptionKind::Stdio, false},
    {"--connect", OptionKind::Connect, true},
    {"--directory", OptionKind::Directory, true},
    {"--charset", OptionKind::Charset, true},
};

const OptionRow* OptionNamed(const std::string& word) {
  for (const auto& row : kOptionRows)
    if (word == row.word) return &row;
  return nullptr;
}

// Returns the problem with value for row's option; empty when it is fine. Sets it into line.
std::string TakeOption(const OptionRow& row, const std::string& value, CommandLine& line) {
  switch (row.kind) {
    case OptionKind::Stdio:
    case OptionKind::Connect: {
      const CallerLine wanted = row.kind == OptionKind::Stdio ? CallerLine::StandardIo : CallerLine::ConnectBack;
      if (line.callerLine != CallerLine::FromHost && line.callerLine != wanted)
        return "--stdio and --connect name two ways to the caller; give one";
      line.callerLine = wanted;
      if (row.kind == OptionKind::Connect) {
        if (!IsConnectAddress(value)) return "--connect wants HOST:PORT, not \"" + value + "\"";
        line.connectAddress = value;
      }
      return "";
    }
    case OptionKind::Directory:
      if (value.empty()) return "--directory wants a directory";
      line.directory = value;
      return "";
    case OptionKind::Charset:
      if (CallerCharset named; !ParseCallerCharset(value, named))
        return "--charset wants cp437 or utf8, not \"" + value + "\"";
      line.charset = value;
      return "";
  }
  return "";
}

// Returns name as it is looked up: relative names are taken from directory.
std::string Located(const std::string& name, const std::string& directory) {
  if (directory.empty() || name.empty() || name[0] == '/') return name;
  return directory + "/" + name;
}

// Splits text at runs of blanks.
std::vector<std::string> BlankSeparatedWords(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// Sets the configuration and drop file of an interactive run from its tail.
void TakeInteractiveWords(const std::string& tail, CommandLine& line) {
  const std::vector<std::string> words = BlankSeparatedWords(tail);
  // A name with blanks in it (or at its end), as the one-argument form always took it.
  if (FileExists(Located(tail, line.directory))) {
    line.configurationName = tail;
    return;
  }
  line.configurationName = words.empty() ? tail : words[0];
  if (words.size() > 1 && !FindExisting(Located(words[1], line.directory)).empty()) line.dropPath = words[1];
}

}  // namespace

std::string CommandTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  size_t stop = tail.find_first_of(std::string("\r\0", 2));
  if (stop != std::string::npos) tail.erase(stop);
  size_t first = tail.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : tail.substr(first);
}

ProgramRun ChooseRun(const std::string& tail, std::string& configurationName) {
  // The usual Linux options, taken only as the whole tail: any other tail keeps its meaning.
  static const struct {
    const char* option;
    ProgramRun run;
  } kOptions[] = {{"", ProgramRun::Usage},
                  {"--help", ProgramRun::Usage},
                  {"-h", ProgramRun::Usage},
                  {"--version", ProgramRun::Version}};
  configurationName.clear();
  for (const auto& option : kOptions)
    if (tail == option.option) return option.run;
  // Only the switch is case-blind: Linux file names keep the case they were typed in.
  if (UpperCase(tail.substr(0, 7)) == "/DAILY:") {
    configurationName = TrimBlanks(tail.substr(7));
    return ProgramRun::Daily;
  }
  // "--check" and a name: the check run, which reads the configuration and no more.
  if (tail.rfind("--check", 0) == 0 && (tail.size() == 7 || tail[7] == ' ')) {
    configurationName = TrimBlanks(tail.substr(7));
    return ProgramRun::Check;
  }
  configurationName = tail;
  return ProgramRun::Interactive;
}

bool IsConnectAddress(const std::string& address) {
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = address.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
  } else if (host.find(':') != std::string::npos) {
    return false;  // an IPv6 address needs its brackets, or its last group reads as the port
  }
  const std::string port = address.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const long number = std::strtol(port.c_str(), nullptr, 10);
  return number >= 1 && number <= kHighestPort;
}

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  size_t at = 0;
  bool anyOption = false;
  for (; at < arguments.size(); ++at) {
    const std::string& word = arguments[at];
    const OptionRow* row = OptionNamed(word);
    if (row == nullptr) {
      // --help and --version stand alone and ChooseRun knows them, as it knows
      // --check, which may follow --directory; any other "--" word is a mistake.
      const bool standsAlone = (!anyOption && (word == "--help" || word == "--version")) || word == "--check";
      if (word.rfind("--", 0) == 0 && !standsAlone) line.problem = "unknown option " + word;
      break;
    }
    anyOption = true;
    std::string value;
    if (row->takesValue) {
      if (at + 1 >= arguments.size()) {
        line.problem = std::string(row->word) + " wants a value";
        return line;
      }
      value = arguments[++at];
    }
    if (std::string wrong = TakeOption(*row, value, line); !wrong.empty()) {
      line.problem = wrong;
      return line;
    }
  }
  if (!line.problem.empty()) return line;
  const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end());
  const std::string tail = CommandTail(rest);
  line.run = ChooseRun(tail, line.configurationName);
  if (!anyOption) {
    if (line.run == ProgramRun::Interactive) TakeInteractiveWords(tail, line);
    return line;
  }
  switch (line.run) {
    case ProgramRun::Interactive:
      TakeInteractiveWords(tail, line);
      break;
    case ProgramRun::Daily:
      if (line.callerLine != CallerLine::FromHost || !line.charset.empty())
        line.problem = "the nightly run has no caller: --stdio, --connect and --charset are for a caller's run";
      break;
    case ProgramRun::Check:
      if (line.callerLine != CallerLine::FromHost || !line.charset.empty())
        line.problem = "the check has no caller: --stdio, --connect and --charset are for a caller's run";
      break;
    case ProgramRun::Usage:
    case ProgramRun::Version:
      line.problem = "a configuration file is needed after the options";
      break;
  }
  return line;
}
