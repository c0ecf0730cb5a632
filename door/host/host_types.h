#pragma once
// The hosts the door runs under and the names of the files each leaves for
// it. A further drop-file format is one more type here and one more reader
// in host_files.
#include <string>

// The kinds of host that start the door (configuration line 3: 1 PCBoard, 2 local,
// 3 a host writing DOOR32.SYS, anything else GAP).
enum class HostType { Gap = 0, Pcboard = 1, Local = 2, Door32 = 3 };

// Every host type, GAP first: it is the type of any number that names no other.
constexpr HostType kHostTypes[] = {HostType::Gap, HostType::Pcboard, HostType::Local, HostType::Door32};

// The three host lines at the head of the configuration file.
struct HostLines {
  std::string hostDirectory;  // the directory of the host's files: line 1, not trimmed
  std::string bbsName;        // the board's name, shown when the caller leaves: line 2
  HostType hostType = HostType::Gap;
  std::string dropFile;  // from the command line: the drop file, or the folder holding it; empty: hostDirectory's
};

// The files a host type leaves in the host directory.
struct HostFileNames {
  const char* configFile;  // the host's configuration file; nullptr for none
  const char* dropFile;    // the file describing the caller; nullptr for none
};

// Returns the files of type.
HostFileNames HostFileNamesOf(HostType type);

// Returns the host type that configuration line 3's number names: 1 PCBoard, 2 local, 3 DOOR32.SYS, any other GAP.
HostType HostTypeNumbered(long long number);

// GAP's node lock files in its lock directory: while either is there, the
// DOOR.SYS node number counts.
constexpr const char* kGapNodeLockFiles[] = {"DUMMYLOK.DAT", "DUMMY.LOK"};

// The connection that a DOOR32.SYS hands over (its line 1: 0, 1, 2; any other number names none of them).
enum class Door32Connection { Local, Serial, Telnet, Unknown };
