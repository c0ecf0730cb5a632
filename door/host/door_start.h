#pragma once
// The start of an interactive run: the host lines at the head of the
// configuration file, then the door itself (screen, caller, port, status lines).
#include <cstdint>
#include <string>

#include "door/system/text_reader.h"

// The configuration file, left open at line 4 by ReadHostLines for the application.
extern TextLineReader configurationFile;
// The seconds value at which the door started; the caller's time counts from it.
extern int32_t doorStart;
// The time of day the door started, HH:MM, shown in the status lines.
extern std::string logonClock;

// Opens the configuration file and reads its three host lines into
// hostDirectory, bbsName and hostType, leaving the file open at line 4.
// When the file cannot be read, shows "Could Not Read " + name, pauses 5
// seconds and ends the program.
void ReadHostLines(const std::string& name);

// Starts the door: clears the local screen, notes the start time, reads the
// host's files, opens the port unless no caller is attached, draws the status
// lines and catches the break keys. Returns only when the door is started;
// otherwise shows the start-up error and ends the program.
void DoorStart();
