#pragma once
// Everything that describes this run of the door: the host, the caller, the
// time limits and the flags of the call. One value, one reset.
#include <cstdint>
#include <string>

// The kinds of host that start the door (configuration line 3: 1 PCBoard, 2 local,
// 3 a host writing DOOR32.SYS, anything else GAP).
enum class HostType { Gap = 0, Pcboard = 1, Local = 2, Door32 = 3 };

// The three host lines at the head of the configuration file.
struct HostLines {
  std::string hostDirectory;  // the directory of the host's files: line 1, not trimmed
  std::string bbsName;        // the board's name, shown when the caller leaves: line 2
  HostType hostType = HostType::Gap;
};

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
  bool graphicsMode = false;   // the caller's terminal takes ANSI sequences
  int16_t pageLength = 0;      // lines per page, 0 = never pause
  bool expertMode = false;
  bool pageBell = false;
  int32_t connectSpeed = 0;  // the caller's connection speed
  int32_t portSpeed = 0;     // the speed the serial port is opened at
  int16_t portNumber = 0;    // 0 = no remote caller, 1 = COM1, 2 = COM2
  int16_t nodeNumber = 0;    // 0 = single-node system
  int32_t uploads = 0;
  int32_t downloads = 0;
};

// The state of the call. What later features add to the call (the password
// failures, the chat) belongs here too.
struct DoorState {
  HostLines host;
  std::string sysopName;      // from GAPBBS.CNF or PCBOARD.DAT; empty in local mode
  std::string usersFile;      // PCBoard only: the full name of the host's users file
  std::string lockDirectory;  // GAP only: the directory holding the node lock files
  int connectionType = 0;     // DOOR32.SYS only: 0 local, 1 serial, 2 telnet
  int connectionFd = -1;      // DOOR32.SYS only: the caller's connection, inherited open
  CallerRecord caller;

  int32_t doorStart = 0;   // the seconds value at which the door started; the caller's time counts from it
  std::string logonClock;  // the time of day the door started, HH:MM, shown in the status lines

  bool localOnly = false;   // no remote caller is attached: nothing is sent to the port
  bool mixedCase = false;   // letters pass as typed; otherwise a-z become A-Z
  bool chatActive = false;  // a chat is running: letters keep their case and the time check rests

  int extraMinutes = 0;     // minutes the sysop added (arrow keys) or a time freeze gave back
  int minutesLeft = 0;      // minutes the caller has left, as the last time check computed them
  int32_t idleStart = 0;    // when the current wait for the caller's answer began
};

// The call of this run.
extern DoorState door;

// Puts the call back as the program starts it.
void ResetDoorState();
