#include "door/session/door_exit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>

#include "door/console/renderer.h"
#include "door/console/screen.h"
#include "door/console/terminal.h"
#include "door/port/port.h"
#include "door/session/door_state.h"
#include "door/session/local_screen.h"
#include "door/session/program_end.h"
#include "door/session/screen_colours.h"
#include "door/system/clock.h"
#include "door/system/os_io.h"

void RunTimeError(RunTimeErrorNumber number) { throw DoorError{number}; }

std::string FarewellText() { return "\r\n\r\nReturning to " + door.bbsName + ".\r\n"; }

std::string ErrorText(RunTimeErrorNumber number) {
  return "\r\n\r\nError in Module ZADADAV. Error # =  " + std::to_string(static_cast<int>(number)) + "\r\n\r\n";
}

RunTimeErrorNumber ErrorNumberOf(const std::exception& failure) {
  using enum RunTimeErrorNumber;
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return OutOfMemory;
  if (dynamic_cast<const std::out_of_range*>(&failure)) return SubscriptOutOfRange;
  if (dynamic_cast<const std::length_error*>(&failure)) return OutOfStringSpace;
  if (dynamic_cast<const std::overflow_error*>(&failure)) return Overflow;
  if (dynamic_cast<const std::ios_base::failure*>(&failure)) return DeviceIoError;
  if (dynamic_cast<const std::system_error*>(&failure)) return DeviceIoError;
  return IllegalFunctionCall;
}

namespace {

// Returns true when fd and standard error are the same file (a host that gave the door its socket as stderr too).
bool IsStandardError(int fd, const struct stat& standardError) {
  struct stat about {};
  return fd >= 0 && fstat(fd, &about) == 0 && about.st_dev == standardError.st_dev &&
         about.st_ino == standardError.st_ino;
}

// The lost-carrier path, once the port has found the caller gone.
void EndIfLineGone() {
  if (!door.localOnly && PortCarrierLost()) LostCarrier();
}

}  // namespace

void LogLine(std::string_view text) {
  if (TerminalShowsConsole()) return;
  struct stat standardError {};
  if (fstat(STDERR_FILENO, &standardError) != 0) return;
  // Never into the caller's line: they would see the sysop's message.
  if (IsStandardError(door.callerConnectionFd, standardError) || IsStandardError(PortDevice(), standardError) ||
      IsStandardError(PortOutputDevice(), standardError))
    return;
  size_t first = text.find_first_not_of("\r\n");
  if (first == std::string_view::npos) return;
  size_t last = text.find_last_not_of("\r\n");
  std::string line(text.substr(first, last - first + 1));
  line += '\n';
  WriteAll(STDERR_FILENO, line.data(), line.size());
}

void DoorExit() {
  if (door.caller.graphicsMode) {
    SendToCaller(kYellow);
    LocalWrite(kYellow);
  }
  // No line end of its own, so no paging check.
  SendToCaller(FarewellText());
  LocalWrite(FarewellText());
  // Nobody is left to read the farewell once the caller has hung up: the door ends at once.
  if (PortCarrierLost()) {
    ShowBothSides();
  } else {
    PauseCall(1);
  }
  // The modem lines stay up: the host takes the caller back.
  PortClose();
  LiftConversationLimit();
  EndProgram();
}

void LostCarrier() {
  LocalWrite("\r\n\r\nLost Carrier!\r\n\r\n");
  door.localOnly = true;
  DoorExit();
}

void ErrorHandler(RunTimeErrorNumber number) {
  // The caller gets nothing more: no clear-screen code, no farewell line.
  door.localOnly = true;
  ClearConversationArea();
  LocalWrite(ErrorText(number));
  LogLine(ErrorText(number));
  if (PortCarrierLost()) {
    ShowBothSides();
  } else {
    PauseCall(5);
  }
  PortClose();
  LiftConversationLimit();
  EndProgram();
}

void StartupFailed(std::string_view text) {
  LocalWrite(text);
  LogLine(text);
  EndProgram();
}

void SendToCaller(std::string_view text) {
  if (door.localOnly) return;
  PortSendText(text);
  EndIfLineGone();
}

void SendByteToCaller(unsigned char byte) {
  if (door.localOnly) return;
  PortSendByte(byte);
  EndIfLineGone();
}

bool CallerByteWaiting() {
  if (door.localOnly) return false;
  const bool waiting = !PortRxEmpty();
  // A caller who hangs up at a prompt sends nothing more: the call ends here,
  // not when the idle limit runs out.
  EndIfLineGone();
  return waiting;
}

int TakeCallerByte() {
  if (door.localOnly) return -1;
  const int byte = PortReadByte();
  EndIfLineGone();
  return byte;
}

int PeekCallerByte() { return PortPeekByte(); }

int CallerWakeFd() { return door.localOnly ? -1 : PortWakeFd(); }

int CallerArrivalFd() { return door.localOnly ? -1 : PortArrivalFd(); }

void KeepCallerQueueShort(bool on) {
  if (!door.localOnly) PortKeepQueueShort(on);
}

void DropCallerHeldOutput() {
  if (!door.localOnly) PortDropHeldOutput();
}

bool CallerTakesAtOnce(size_t bytes) { return door.localOnly || bytes <= PortInFlightAllowed(); }

void ShowBothSides() {
  PortFlush();
  EndIfLineGone();
  ConsoleFlush();
}

namespace {

// What a pause also wakes for: the caller hanging up, so that the call ends at once.
int HangUpFd() { return PortIsOpen() ? PortHangUpFd() : -1; }

}  // namespace

void PauseCall(int seconds) {
  ShowBothSides();
  if (PauseUnlessReadable(seconds, HangUpFd())) EndIfLineGone();
}

void SleepCall(int milliseconds) {
  ShowBothSides();
  if (SleepUnlessReadable(milliseconds, HangUpFd())) EndIfLineGone();
}
