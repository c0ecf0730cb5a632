#pragma once
// The start of an interactive run: the door itself (screen, caller, port,
// status lines) under the host that the configuration's host lines name.
#include "door/session/door_state.h"

// Where the caller's line comes from.
enum class CallersLine {
  FromDropFile,  // the COM port or the connection the drop file names
  AlreadyTaken,  // taken up by the command line before the door starts: the drop file's is not used
};

// Starts the door for host: clears the local screen, notes the start time,
// reads the host's files, opens the port unless no caller is attached or line
// is already taken, ends local mode with no sysop's terminal, draws
// the status lines and catches the break keys. Returns only when the door is
// started; otherwise shows the start-up error and ends the program.
void DoorStart(const HostLines& host, CallersLine line = CallersLine::FromDropFile);
