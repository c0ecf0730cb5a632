#pragma once
// The hosts the door runs under, one row each: the files that describe the
// system and the caller, and their readers. A further drop-file format is one
// more row and one more reader.
#include <string>

#include "door/session/door_state.h"

// One host type's files.
struct HostFiles {
  HostType type;
  const char* configFile;  // the host's configuration file in hostDirectory; nullptr for none
  const char* dropFile;    // the file describing the caller in hostDirectory; nullptr for none
  void (*readConfigFile)(const std::string& path);  // reads configFile found at path
  void (*readDropFile)(const std::string& path);    // reads dropFile found at path ("" when there is none)
  int (*takeLine)();  // takes up the caller's line the drop file named: 0 done; nullptr when there is none
};

// Returns the row of type.
const HostFiles& HostFilesOf(HostType type);

// Returns the host type that configuration line 3's number names: 1 PCBoard, 2 local, 3 DOOR32.SYS, any other GAP.
HostType HostTypeNumbered(long long number);
