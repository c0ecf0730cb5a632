#pragma once
// What several units of the session share about this call: who is calling,
// the board's and the sysop's names, when the call began, and the flags and
// time counts that more than one unit reads. What one unit alone uses stays
// in that unit.
#include <cstdint>
#include <string>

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

// The state of the call that several units share.
struct DoorState {
  CallerRecord caller;
  std::string bbsName;          // the board's name, for the farewell
  std::string sysopName;        // from GAPBBS.CNF or PCBOARD.DAT; empty in local mode
  int callerConnectionFd = -1;  // a connection the host handed over (DOOR32.SYS), never a log's target; -1 none

  int32_t doorStart = 0;   // the seconds value at which the door started; the caller's time counts from it
  std::string logonClock;  // the time of day the door started, HH:MM, shown in the status lines

  bool localOnly = false;   // no remote caller is attached: nothing is sent to the port
  bool mixedCase = false;   // letters pass as typed; otherwise a-z become A-Z
  bool chatActive = false;  // a chat is running: letters keep their case and the time check rests

  int extraMinutes = 0;   // minutes the sysop added (arrow keys) or a time freeze gave back
  int minutesLeft = 0;    // minutes the caller has left, as the last time check computed them
  int32_t idleStart = 0;  // when the current wait for the caller's answer began
};

// The call of this run.
extern DoorState door;

// Puts the call back as the program starts it.
void ResetDoorState();
