#pragma once
// The door-wide values that describe the host and the caller, read once at
// door start-up from the host's files and kept for the whole call.
#include <cstdint>
#include <string>

// The directory of the host's files: configuration line 1, not trimmed.
extern std::string hostDirectory;
// The bulletin board's name, shown when the caller leaves: configuration line 2.
extern std::string bbsName;
// 0 = GAP, 1 = PCBoard, 2 = local mode: configuration line 3.
extern int hostType;
// The system operator's name (GAPBBS.CNF or PCBOARD.DAT); empty in local mode.
extern std::string sysopName;
// PCBoard only: the full name of the host's users file (PCBOARD.DAT line 29).
extern std::string usersFile;
// GAP only: the directory holding the node lock files (GAPBBS.CNF).
extern std::string lockDirectory;

// Who is calling and how, as the host described it.
struct CallerRecord {
  std::string userName;
  std::string city;
  std::string homePhone;
  std::string businessPhone;
  std::string passwordText;  // always "<Protected>": the real password is never read
  int16_t securityLevel = 0;
  int32_t timesOn = 0;
  std::string lastDateOn;
  std::string subscriptionDate;
  int16_t minutesAllowed = 0;  // minutes the host granted for this door
  bool graphicsMode = false;   // the caller takes ANSI; copied to the shared flag
  int16_t pageLength = 0;      // lines per page, 0 = never pause; copied to the paging check
  bool expertMode = false;
  bool pageBell = false;
  int32_t connectSpeed = 0;  // the caller's connection speed
  int32_t portSpeed = 0;     // the speed the serial port is opened at
  int16_t portNumber = 0;    // 0 = no remote caller, 1 = COM1, 2 = COM2
  int16_t nodeNumber = 0;    // 0 = single-node system
  int32_t uploads = 0;
  int32_t downloads = 0;
};

// The caller of this run.
extern CallerRecord callerRecord;

// Returns the path of one of the host's files: hostDirectory + "/" + name.
std::string HostFilePath(const std::string& name);
