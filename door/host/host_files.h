#pragma once
// The host's files about the system and the caller: GAPBBS.CNF and DOOR.SYS
// for GAP, PCBOARD.DAT, PCBOARD.SYS and the users record for PCBoard,
// DOOR32.SYS, and the fixed caller of local mode. Read once at start-up,
// never written. The parsers take a file's content as read; the readers find
// and read the files. Neither prints nor ends anything: they return how the
// reading ended, and the start-up decides.
#include <string>
#include <string_view>
#include <vector>

#include "door/host/host_types.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"

// What the host's files say about this call.
struct HostFacts {
  CallerRecord caller;
  std::string sysopName;      // from GAPBBS.CNF or PCBOARD.DAT; empty in local mode
  std::string usersFile;      // PCBoard only: the full name of the host's users file
  std::string lockDirectory;  // GAP only: the directory holding the node lock files
  int userRecord = 0;         // PCBoard only: the caller's record of the users file, from 1
  int connectionFd = -1;      // DOOR32.SYS only: the caller's connection, inherited open
  // DOOR32.SYS only: what connectionFd is.
  Door32Connection connection = Door32Connection::Local;

  // Returns true when the files name neither a COM port nor a connection: no remote caller.
  bool NamesNoRemoteCaller() const;
};

// How reading one of the host's files ended.
enum class HostFileStatus {
  Read,
  Missing,       // the file does not exist
  WrongVersion,  // a PCBOARD.DAT without "14" in its first line
  Failed,        // a run-time error stopped the reading
};

struct HostFileResult {
  HostFileStatus status = HostFileStatus::Read;
  RunTimeErrorNumber error = RunTimeErrorNumber::None;  // with Failed: the error's number
};

// The parsers. Each fills facts from a file's content in the file's order
// and returns Failed with the run-time error that a file cut short (62) or a
// number too large for its field (6) raises; what came before it stays filled.

// GAPBBS.CNF's first 258 bytes (fewer when the file is shorter): the sysop's name and the lock directory.
HostFileResult ParseGapbbsCnf(std::string_view head, HostFacts& facts);

// PCBOARD.DAT's first lines (up to 91): WrongVersion unless line 1 holds "14";
// the sysop's name, the users file and, unless line 90 is "0", the node number.
HostFileResult ParsePcboardDat(const std::vector<std::string>& lines, HostFacts& facts);

// DOOR.SYS's first lines (up to 31) into the caller record. The node number
// is taken as written: it counts only while a lock file is there (ReadDropFile).
HostFileResult ParseDoorSys(const std::vector<std::string>& lines, HostFacts& facts);

// PCBOARD.SYS's first 128 bytes (fewer when the file is shorter): the caller and the users record's number.
HostFileResult ParsePcboardSys(std::string_view head, HostFacts& facts);

// One 400-byte record of the PCBoard users file into the caller record; a shorter one changes nothing.
void ParseUsersRecord(std::string_view record, HostFacts& facts);

// DOOR32.SYS's first lines (up to 11): the connection handed over, the speed,
// the caller's name, level, minutes, emulation and node; what it does not
// carry is as for local mode, with 23 lines a page.
HostFileResult ParseDoor32Sys(const std::vector<std::string>& lines, HostFacts& facts);

// Sets the fixed caller of local mode.
void SetLocalCaller(HostFacts& facts);

// The readers.

// Returns the path of one of the host's files: hostDirectory + "/" + name.
std::string HostFilePath(const HostLines& lines, const std::string& name);

// Reads the configuration file of lines' host type (GAPBBS.CNF, PCBOARD.DAT)
// from the host directory into facts; Read with nothing read for a type that
// has none, Missing when the file does not exist, Failed also for a file that
// vanished (53) or cannot be read (57).
HostFileResult ReadHostConfig(const HostLines& lines, HostFacts& facts);

// Returns where the drop file of that name is looked for: in the folder or at
// the path that lines' dropFile gives (a folder found in any case), else in the host directory.
std::string DropFilePath(const HostLines& lines, const std::string& name);

// Reads the drop file of lines' host type (DOOR.SYS; PCBOARD.SYS and the
// caller's users record when the users file holds it whole; DOOR32.SYS) from
// DropFilePath into facts, or sets the local-mode caller; Missing and Failed
// as for ReadHostConfig.
HostFileResult ReadDropFile(const HostLines& lines, HostFacts& facts);
