#include "door/host/door_start.h"

#include <string>

#include "door/console/keyboard.h"
#include "door/console/screen.h"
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

// Shows a start-up failure on the local screen and ends the program at once.
[[noreturn]] void StartupError(const std::string& message) {
  LocalWrite("\r\n\r\n" + message + "\r\n");
  LogLine(message);
  EndProgram();
}

}  // namespace

void DoorStart(const HostLines& host) {
  door.host = host;

  // The whole screen blank, output kept to lines 1-23, bright yellow from here on.
  ScreenReset();
  SetConsoleCursor(LocalWrite(kYellow));
  ShowConsoleCursor(true);
  SessionStart();

  door.caller = CallerRecord{};
  const HostFiles& files = HostFilesOf(host.hostType);
  if (!ReadHostConfig()) StartupError("Could Not Read " + std::string(files.configFile));
  if (!ReadDropFile()) StartupError("Could Not Read " + std::string(files.dropFile));

  if (!door.localOnly && (files.takeLine == nullptr || files.takeLine() != 0))
    StartupError("Could Not Initialize Communications Port");

  DrawStatus(StatusView::Normal);
  KeyboardCatchBreakKeys();
  ClearScreen();
}
