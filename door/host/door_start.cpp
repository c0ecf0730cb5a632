#include "door/host/door_start.h"

#include <string>

#include "door/console/keyboard.h"
#include "door/console/screen.h"
#include "door/host/host_files.h"
#include "door/host/host_state.h"
#include "door/port/port.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/output.h"
#include "door/session/screen_colours.h"
#include "door/session/session.h"
#include "door/session/status.h"

namespace {

constexpr int kNoParity = 0;
constexpr int kDataBits = 8;

// Shows a start-up failure on the local screen and ends the program at once.
[[noreturn]] void StartupError(const std::string& message) { StartupFailed("\r\n\r\n" + message + "\r\n"); }

// Makes what the host's files said so far this run's: the caller and the names the session and the application use.
void TakeFacts(const HostFacts& facts) {
  door.caller = facts.caller;
  door.sysopName = facts.sysopName;
  door.callerConnectionFd = facts.connectionFd;
  hostState.usersFile = facts.usersFile;
  hostState.lockDirectory = facts.lockDirectory;
}

// Ends the start-up unless the host's file fileName was read.
void EndUnlessRead(const HostFileResult& result, const char* fileName) {
  switch (result.status) {
    case HostFileStatus::Read:
      return;
    case HostFileStatus::Missing:
      StartupError("Could Not Read " + std::string(fileName));
    case HostFileStatus::WrongVersion:
      StartupFailed("\r\nWrong Version Of PCBOARD.DAT!\r\n");
    case HostFileStatus::Failed:
      RunTimeError(result.error);
  }
}

// Opens the COM port that the drop file named at its speed, 8 data bits, no parity; false when it cannot be.
bool OpenComPort(const CallerRecord& caller) {
  if (PortOpen(caller.portNumber, caller.portSpeed) != 0) return false;
  if (PortSetFormat(kNoParity, kDataBits) == 0) return true;
  PortClose();
  return false;
}

// Takes up the caller's line that facts name: a connection handed over, or
// the drop file's COM port; false when it cannot be.
bool TakeUpCallersLine(const HostFacts& facts) {
  switch (facts.connection) {
    case Door32Connection::Local:
      return OpenComPort(facts.caller);
    case Door32Connection::Serial:
      return PortUseConnection(facts.connectionFd, HandedConnection::Serial) == 0;
    case Door32Connection::Telnet:
      return PortUseConnection(facts.connectionFd, HandedConnection::Telnet) == 0;
    case Door32Connection::Unknown:
      break;
  }
  return false;
}

}  // namespace

void DoorStart(const HostLines& host) {
  hostState.lines = host;
  door.bbsName = host.bbsName;

  // The whole screen blank, output kept to lines 1-23, bright yellow from here on.
  ScreenReset();
  SetConsoleCursor(LocalWrite(kYellow));
  ShowConsoleCursor(true);
  SessionStart();

  HostFacts facts;
  const HostFileNames files = HostFileNamesOf(host.hostType);
  const HostFileResult config = ReadHostConfig(host, facts);
  TakeFacts(facts);
  EndUnlessRead(config, files.configFile);
  const HostFileResult drop = ReadDropFile(host, facts);
  TakeFacts(facts);
  EndUnlessRead(drop, files.dropFile);
  door.localOnly = facts.NamesNoRemoteCaller();

  if (!door.localOnly && !TakeUpCallersLine(facts)) StartupError("Could Not Initialize Communications Port");

  DrawStatus(StatusView::Normal);
  KeyboardCatchBreakKeys();
  ClearScreen();
}
