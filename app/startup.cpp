#include "app/startup.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/conference_menu.h"
#include "app/config_check.h"
#include "app/configuration.h"
#include "app/daily.h"
#include "app/fixed_screens.h"
#include "app/news_state.h"
#include "app/web_options.h"
#include "app/web_publish.h"
#include "door/console/terminal.h"
#include "door/host/door_start.h"
#include "door/port/port.h"
#include "door/session/door_exit.h"
#include "door/session/output.h"
#include "door/session/paging.h"
#include "door/session/program_end.h"
#include "door/system/os_io.h"

namespace {

// Shows a start-up failure before the door has started: on the local screen,
// to the caller when the line is already taken up, and on standard error.
void EarlyFailure(const std::string& message, const CommandLine& line) {
  LocalWrite(message);
  if (line.callerLine != CallerLine::FromHost && PortIsOpen()) {
    PortSendText(message + "\r\n");
    PortFlush();
  }
  LogLine(message);
}

// Takes up the caller's line when the command line names it; false when it cannot be.
bool TakeCommandLineCaller(const CommandLine& line) {
  switch (line.callerLine) {
    case CallerLine::FromHost:
      return true;
    case CallerLine::StandardIo:
      return PortUseStandardStreams() == 0;
    case CallerLine::ConnectBack:
      return PortConnect(line.connectAddress) == 0;
  }
  return false;
}

}  // namespace

void InteractiveRun(const CommandLine& line) {
  const std::string& configurationName = line.configurationName;
  try {
    if (!TakeCommandLineCaller(line)) {
      EarlyFailure("Could Not Initialize Communications Port", line);
      EndProgram();
    }
    Configuration configuration;
    if (!ReadConfiguration(configurationName, false, configuration)) {
      // No door yet: the sysop sees why, and the caller too when the line is known.
      EarlyFailure("Could Not Read " + configurationName, line);
      PauseCall(5);
      EndProgram();
    }
    configuration.host.dropFile = line.dropPath;
    DoorStart(configuration.host,
              line.callerLine == CallerLine::FromHost ? CallersLine::FromDropFile : CallersLine::AlreadyTaken);
    news.settings = std::move(configuration.settings);
    news.configurationName = configurationName;
    ClearScreen();
    NewLines(2);
    ShowTitleScreen();
    NewLines(2);
    PressAnyKey();
    ClearScreen();
    MapColours(news.settings);
    RunMenus();
  } catch (const DoorError& failure) {
    ErrorHandler(failure.number);
  } catch (const std::exception& failure) {
    ErrorHandler(ErrorNumberOf(failure));
  }
}

std::string ChooseCallerCharset(const std::string& option, const char* environment, CallerCharset& charset) {
  charset = CallerCharset::Cp437;
  // The command line has checked its own value; the option wins over the environment.
  if (!option.empty()) {
    ParseCallerCharset(option, charset);
    return {};
  }
  if (environment != nullptr && *environment != '\0' && !ParseCallerCharset(environment, charset))
    return std::string("NOTICOR_CHARSET must be cp437 or utf8, not \"") + environment + "\"";
  return {};
}

std::string UsageText() {
  return "\n"
         "Noticor (" +
         versionText +
         ")\n"
         "\n"
         "  To run the daily maintenance, type the following:\n"
         "          'NOTICOR.EXE /DAILY:NOTICOR.CFG'\n"
         "\n"
         "  To run the actual Noticor program, you should do:\n"
         "          'NOTICOR.EXE NOTICOR.CFG'\n"
         "\n"
         "** 'NOTICOR.CFG' stands for any configuration filename **\n"
         "\n";
}

std::string VersionLine() { return "Noticor " + versionText + "\n"; }

namespace {

// Writes "noticor: " + problem as one line on standard error; returns the exit code 1.
int CommandLineFailure(const std::string& problem) {
  const std::string line = "noticor: " + problem + "\n";
  WriteAll(STDERR_FILENO, line.data(), line.size());
  return 1;
}

}  // namespace

int ProgramStart(const std::vector<std::string>& arguments) {
  // A file-size limit then fails the write, reported like a full disk, instead of ending the run.
  signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> words = arguments;
  WebOptions web;
  const std::string webProblem = TakeWebOptions(words, web);
  SetWebOptions(web);
  if (!webProblem.empty()) return CommandLineFailure(webProblem);
  const CommandLine line = ReadCommandLine(words);
  if (!line.problem.empty()) return CommandLineFailure(line.problem);
  if (!line.directory.empty() && chdir(line.directory.c_str()) != 0)
    return CommandLineFailure("cannot enter the directory " + line.directory + ": " + std::strerror(errno));
  switch (line.run) {
    case ProgramRun::Usage:
    case ProgramRun::Version: {
      const std::string text = line.run == ProgramRun::Usage ? UsageText() : VersionLine();
      WriteAll(STDOUT_FILENO, text.data(), text.size());
      break;
    }
    case ProgramRun::Daily:
      return DailyMaintenance(line.configurationName);
    case ProgramRun::Check:
      return CheckConfiguration(line.configurationName);
    case ProgramRun::Interactive: {
      CallerCharset charset = CallerCharset::Cp437;
      if (const std::string problem = ChooseCallerCharset(line.charset, std::getenv("NOTICOR_CHARSET"), charset);
          !problem.empty())
        return CommandLineFailure(problem);
      PortSetCharset(charset);
      // A caller on standard input and output leaves no terminal there for the sysop.
      if (line.callerLine == CallerLine::StandardIo) TerminalStartWithoutConsole();
      else TerminalStart();
      try {
        InteractiveRun(line);
      } catch (const ProgramEnd&) {
      }
      // Every way out lets the caller's line go as the host gave it.
      PortClose();
      TerminalRestore();
      break;
    }
  }
  return 0;
}
