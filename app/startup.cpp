#include "app/startup.h"

#include <unistd.h>

#include <csignal>
#include <utility>

#include "app/conference_menu.h"
#include "app/configuration.h"
#include "app/daily.h"
#include "app/fixed_screens.h"
#include "app/news_state.h"
#include "app/web_options.h"
#include "door/console/terminal.h"
#include "door/host/door_start.h"
#include "door/session/door_exit.h"
#include "door/session/paging.h"
#include "door/session/output.h"
#include "door/session/program_end.h"
#include "door/system/os_io.h"

void InteractiveRun(const std::string& configurationName) {
  try {
    Configuration configuration;
    if (!ReadConfiguration(configurationName, false, configuration)) {
      // No door yet: the sysop alone sees why.
      LocalWrite("Could Not Read " + configurationName);
      LogLine("Could Not Read " + configurationName);
      PauseCall(5);
      EndProgram();
    }
    DoorStart(configuration.host);
    news.settings = std::move(configuration.settings);
    news.configurationName = configurationName;
    ClearScreen();
    NewLines(2);
    ShowTitleScreen();
    NewLines(2);
    PressAnyKey();
    ClearScreen();
    MapColours();
    RunMenus();
  } catch (const DoorError& failure) {
    ErrorHandler(failure.number);
  } catch (const std::exception& failure) {
    ErrorHandler(ErrorNumberOf(failure));
  }
}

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

std::string UsageText() {
  return "\n"
         "Noticor (" + versionText + ")\n"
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

ProgramRun ChooseRun(const std::string& tail, std::string& configurationName) {
  // The usual Linux options, taken only as the whole tail: any other tail keeps its meaning.
  static const struct {
    const char* option;
    ProgramRun run;
  } kOptions[] = {{"", ProgramRun::Usage}, {"--help", ProgramRun::Usage}, {"-h", ProgramRun::Usage},
                  {"--version", ProgramRun::Version}};
  configurationName.clear();
  for (const auto& option : kOptions)
    if (tail == option.option) return option.run;
  // Only the switch is case-blind: Linux file names keep the case they were typed in.
  if (UpperCase(tail.substr(0, 7)) == "/DAILY:") {
    configurationName = TrimBlanks(tail.substr(7));
    return ProgramRun::Daily;
  }
  configurationName = tail;
  return ProgramRun::Interactive;
}

int ProgramStart(const std::vector<std::string>& arguments) {
  // A file-size limit then fails the write, reported like a full disk, instead of ending the run.
  signal(SIGXFSZ, SIG_IGN);
  std::string name;
  std::vector<std::string> words = arguments;
  if (const std::string problem = TakeWebOptions(words, webOptions); !problem.empty()) {
    const std::string line = "noticor: " + problem + "\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
    return 1;
  }
  const ProgramRun run = ChooseRun(CommandTail(words), name);
  switch (run) {
    case ProgramRun::Usage:
    case ProgramRun::Version: {
      const std::string text = run == ProgramRun::Usage ? UsageText() : VersionLine();
      WriteAll(STDOUT_FILENO, text.data(), text.size());
      break;
    }
    case ProgramRun::Daily:
      return DailyMaintenance(name);
    case ProgramRun::Interactive:
      TerminalStart();
      try {
        InteractiveRun(name);
      } catch (const ProgramEnd&) {
      }
      TerminalRestore();
      break;
  }
  return 0;
}
