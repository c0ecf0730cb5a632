#include "door/host/door_start.h"

#include <string>

#include "door/console/keyboard.h"
#include "door/console/screen.h"
#include "door/console/terminal.h"
#include "door/host/host_files.h"
#include "door/host/host_types.h"
#include "door/port/port.h"
#include "door/session/door_exit.h"
#include "door/session/output.h"
#include "door/session/program_end.h"
#include "door/session/screen_colours.h"
#include "door/session/session.h"
#include "door/session/status.h"

namespace {

// Shows a start-up failure on the local screen, to a caller whose line is
// already taken up (one line) and on standard error, and ends the program at once.
[[noreturn]] void StartupError(const std::string& message, CallersLine line) {
  LocalWrite("\r\n\r\n" + message + "\r\n");
  if (line == CallersLine::AlreadyTaken && PortIsOpen()) {
    PortSendText(message + "\r\n");
    PortFlush();
  }
  LogLine(message);
  EndProgram();
}

// Returns why local mode cannot run for want of the sysop's terminal; empty when it can.
std::string LocalModeRefusal() {
  switch (TerminalConsoleSeat()) {
    case ConsoleSeat::NoTerminal:
      return "Local Mode Needs The Sysop's Terminal On Standard Input And Output";
    case ConsoleSeat::AnotherDoors:
      return "Local Mode Needs The Sysop's Terminal, And Another Door Has It";
    case ConsoleSeat::NotWanted:
    case ConsoleSeat::NotStarted:
    case ConsoleSeat::Taken:
      break;
  }
  return "";
}

}  // namespace

void DoorStart(const HostLines& host, CallersLine line) {
  door.host = host;

  // The whole screen blank, output kept to lines 1-23, bright yellow from here on.
  ScreenReset();
  SetConsoleCursor(LocalWrite(kYellow));
  ShowConsoleCursor(true);
  SessionStart();

  door.caller = CallerRecord{};
  const HostFiles& files = HostFilesOf(host.hostType);
  if (!ReadHostConfig()) StartupError("Could Not Read " + std::string(files.configFile), line);
  if (!ReadDropFile()) StartupError("Could Not Read " + std::string(files.dropFile), line);

  // A line the command line named is the caller's, whatever the drop file says.
  if (line == CallersLine::AlreadyTaken)
    door.localOnly = false;
  else if (!door.localOnly && (files.takeLine == nullptr || files.takeLine() != 0))
    StartupError("Could Not Initialize Communications Port", line);
  if (door.localOnly) {
    if (const std::string refusal = LocalModeRefusal(); !refusal.empty()) StartupError(refusal, line);
  }

  DrawStatus(StatusView::Normal);
  KeyboardCatchBreakKeys();
  ClearScreen();
}
