#pragma once
// What this run knows of its host beyond the caller: the configuration's
// host lines and the host's own files that its files name. Set by the
// start-up; the application's checks of the names a caller gives read it.
#include <string>

#include "door/host/host_types.h"

struct HostState {
  HostLines lines;
  std::string usersFile;      // PCBoard only: the full name of the host's users file
  std::string lockDirectory;  // GAP only: the directory holding the node lock files
};

// The host of this run.
extern HostState hostState;

// Puts the host layer back as the program starts it, and with it the session
// and every layer below.
void ResetHost();
