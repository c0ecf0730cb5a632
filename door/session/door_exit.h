#pragma once
// The ways an interactive run ends: the door exit back to the host, the
// sysop throwing the caller out, the lost-carrier path and the run-time error
// handler. None of them returns.
#include <exception>
#include <string>
#include <string_view>

// A run-time failure inside the door interface, carrying its error number
// (5 illegal function call, 6 overflow, 7 out of memory, 9 subscript out of
// range, 53 file not found, 57 device I/O error, 62 input past end of file, ...).
struct DoorError {
  int number;
};

// Never returns: raises run-time error number, which reaches the error handler.
[[noreturn]] void RunTimeError(int number);

// Returns the farewell text: CR LF CR LF "Returning to " + the host's bbsName + "." CR LF.
std::string FarewellText();

// Returns the error text for number: CR LF CR LF "Error in Module ZADADAV. Error # = " + " " + number + CR LF CR LF.
std::string ErrorText(int number);

// Returns the error number that an unexpected exception stands for (7 out of
// memory, 9 subscript out of range, 14 out of string space, 57 device I/O, 5 otherwise).
int ErrorNumberOf(const std::exception& failure);

// Writes text, without its leading and trailing line ends, as one line on
// standard error, so that a board's log shows it, but only while no console
// shows it and standard error is not the caller's connection. Errors are ignored.
void LogLine(std::string_view text);

// Says "Returning to " + the board's name + "." on both sides, pauses a second, closes
// the port and ends the program (exit code 0). Never returns.
[[noreturn]] void DoorExit();

// Shows "Lost Carrier!" on the local screen only, stops sending to the port
// and takes the door exit. Never returns.
[[noreturn]] void LostCarrier();

// Throws the caller back to the board: "Returning You To The BBS", a 2-second
// pause, then the door exit. Never returns.
[[noreturn]] void Twit();

// The run-time error handler: clears the conversation area, shows the error
// text locally only, pauses 5 seconds, closes the port and ends. Never returns.
[[noreturn]] void ErrorHandler(int number);
