#include "door/host/door_start.h"

#include "door/session/caller_record.h"
#include "door/system/clock.h"
#include "door/system/files.h"
#include "door/host/host_files.h"
#include "door/session/input.h"
#include "door/console/keyboard.h"
#include "door/system/numbers.h"
#include "door/session/output.h"
#include "door/session/paging.h"
#include "door/port/port.h"
#include "door/session/program_end.h"
#include "door/console/screen.h"
#include "door/session/status.h"

TextLineReader configurationFile;
int32_t doorStart = 0;
std::string logonClock;

namespace {

// Shows a start-up failure on the local screen and ends the program at once.
[[noreturn]] void StartupError(const std::string& message) {
  LocalWrite("\r\n\r\n" + message + "\r\n");
  EndProgram();
}

}  // namespace

void ReadHostLines(const std::string& name) {
  if (!FileExists(name) || !configurationFile.Open(name)) {
    LocalWrite("Could Not Read " + name);
    Pause(5);
    EndProgram();
  }
  // Lines the file does not hold read as empty.
  std::string line;
  configurationFile.ReadLine(hostDirectory);
  configurationFile.ReadLine(bbsName);
  configurationFile.ReadLine(line);
  // Line 3 is read as a number, which ends at a comma.
  long long type = WholeValue(line.substr(0, line.find(',')));
  hostType = type == 1 ? 1 : type == 2 ? 2 : 0;
}

void DoorStart() {
  lineCount = 0;
  warningState = 0;
  mixedCase = false;

  // The whole screen blank, output kept to lines 1-23, bright yellow from here on.
  ConsoleReset();
  SetConsoleCursor(LocalWrite("\x1b[0;1;33m"));
  ShowConsoleCursor(true);

  doorStart = SecondsNow();
  timeNow = doorStart;
  logonClock = TimeOfDayText().substr(0, 5);

  callerRecord = CallerRecord{};
  if (!ReadHostConfig()) StartupError(hostType == 1 ? "Could Not Read PCBOARD.DAT" : "Could Not Read GAPBBS.CNF");
  if (!ReadDropFile()) StartupError(hostType == 1 ? "Could Not Read PCBOARD.SYS" : "Could Not Read DOOR.SYS");

  if (!localOnly) {
    if (PortOpen(callerRecord.portNumber, callerRecord.portSpeed) != 0)
      StartupError("Could Not Initialize Communications Port");
    if (PortSetFormat(0, 8) != 0) {
      PortClose();
      StartupError("Could Not Initialize Communications Port");
    }
  }

  DrawStatus(StatusView::Normal);
  KeyboardCatchBreakKeys();
  ClearScreen();
}
