#pragma once
// The start of an interactive run: the door itself (screen, caller, port,
// status lines) under the host that the configuration's host lines name.
#include "door/host/host_types.h"

// Where the caller's line comes from.
enum class CallersLine {
  FromDropFile,  // the COM port or the connection the drop file names
  AlreadyTaken,  // taken up by the command line before the door starts: the drop file's is not used
};

// Starts the door for host: clears the local screen, starts the call, reads
// the host's files, takes up the caller's line unless no caller is attached or
// line is already taken, ends local mode with no sysop's terminal, draws the
// status lines and catches the break keys. Returns only when the door is
// started; a missing host file or a line that cannot be taken up ends the
// program with its start-up message (to the caller too when line is already
// taken), and a file cut short or a number too large for its field raises its
// run-time error.
void DoorStart(const HostLines& host, CallersLine line = CallersLine::FromDropFile);
