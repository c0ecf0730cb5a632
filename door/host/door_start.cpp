#include "door/host/door_start.h"

#include <string>

#include "door/console/keyboard.h"
#include "door/console/screen.h"
#include "door/console/terminal.h"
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

// Tells a caller whose line the command line already took up why the door
// ends, as one line; the local screen and the log get it from StartupFailed.
void TellKnownCaller(const std::string& message, CallersLine line) {
  if (line != CallersLine::AlreadyTaken || !PortIsOpen()) return;
  PortSendText(message + "\r\n");
  PortFlush();
}

// Shows a start-up failure on the local screen, to a caller whose line is
// already taken up and on standard error, and ends the program at once.
[[noreturn]] void StartupError(const std::string& message, CallersLine line) {
  TellKnownCaller(message, line);
  StartupFailed("\r\n\r\n" + message + "\r\n");
}

// Makes what the host's files said so far this run's: the caller and the names the session and the application use.
void TakeFacts(const HostFacts& facts) {
  door.caller = facts.caller;
  door.sysopName = facts.sysopName;
  door.callerConnectionFd = facts.connectionFd;
  hostState.usersFile = facts.usersFile;
  hostState.lockDirectory = facts.lockDirectory;
}

// Ends the start-up unless the host's file fileName was read.
void EndUnlessRead(const HostFileResult& result, const char* fileName, CallersLine line) {
  switch (result.status) {
    case HostFileStatus::Read:
      return;
    case HostFileStatus::Missing:
      StartupError("Could Not Read " + std::string(fileName), line);
    case HostFileStatus::WrongVersion:
      TellKnownCaller("Wrong Version Of PCBOARD.DAT!", line);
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
  EndUnlessRead(config, files.configFile, line);
  const HostFileResult drop = ReadDropFile(host, facts);
  TakeFacts(facts);
  EndUnlessRead(drop, files.dropFile, line);

  // A line the command line took up is the caller's, whatever the drop file says.
  if (line == CallersLine::AlreadyTaken) {
    door.localOnly = false;
  } else {
    door.localOnly = facts.NamesNoRemoteCaller();
    if (!door.localOnly && !TakeUpCallersLine(facts)) StartupError("Could Not Initialize Communications Port", line);
  }
  if (door.localOnly) {
    if (const std::string refusal = LocalModeRefusal(); !refusal.empty()) StartupError(refusal, line);
  }

  DrawStatus(StatusView::Normal);
  KeyboardCatchBreakKeys();
  ClearScreen();
}
