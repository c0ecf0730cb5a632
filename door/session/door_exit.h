#pragma once
// The ways an interactive run ends: the door exit back to the host, the
// lost-carrier path, the run-time error handler and a failed start-up, none
// of which returns;
// and the caller's line as the session uses it. The port only reports a line
// gone: each send, read and flush here looks, and takes the lost-carrier path
// at once, so that no other unit asks the port about the carrier.
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

// The run-time errors that the door interface meets, by the numbers the error handler shows.
enum class RunTimeErrorNumber {
  None = 0,
  IllegalFunctionCall = 5,  // an argument out of range, and any failure not named below
  Overflow = 6,             // a number too large for its field
  OutOfMemory = 7,
  SubscriptOutOfRange = 9,
  OutOfStringSpace = 14,
  FileNotFound = 53,
  DeviceIoError = 57,
  InputPastEndOfFile = 62,
  PathNotFound = 76,
};

// A run-time failure inside the door interface, carrying its error number.
struct DoorError {
  RunTimeErrorNumber number;
};

// Never returns: raises run-time error number, which reaches the error handler.
[[noreturn]] void RunTimeError(RunTimeErrorNumber number);

// Returns the farewell text: CR LF CR LF "Returning to " + the host's bbsName + "." CR LF.
std::string FarewellText();

// Returns the error text for number: CR LF CR LF "Error in Module ZADADAV. Error # = " + " " + number + CR LF CR LF.
std::string ErrorText(RunTimeErrorNumber number);

// Returns the error number that an unexpected exception stands for (7 out of
// memory, 9 subscript out of range, 14 out of string space, 57 device I/O, 5 otherwise).
RunTimeErrorNumber ErrorNumberOf(const std::exception& failure);

// Writes text, without its leading and trailing line ends, as one line on
// standard error, so that a board's log shows it, but only while no console
// shows it and standard error is not the caller's connection. Errors are ignored.
void LogLine(std::string_view text);

// Says "Returning to " + the board's name + "." on both sides, pauses a second
// (none once the caller has hung up: nobody is left to read it), closes the
// port and ends the program (exit code 0). Never returns.
[[noreturn]] void DoorExit();

// Shows "Lost Carrier!" on the local screen only, stops sending to the port
// and takes the door exit. Never returns.
[[noreturn]] void LostCarrier();

// The run-time error handler: clears the conversation area, shows the error
// text locally only, pauses 5 seconds, closes the port and ends. Never returns.
[[noreturn]] void ErrorHandler(RunTimeErrorNumber number);

// Ends a start-up that failed before any caller could be reached: shows
// text on the local screen only, writes it to the board's log (LogLine) and
// ends the program at once. Never returns.
[[noreturn]] void StartupFailed(std::string_view text);

// The caller's line. Each does nothing while no remote caller is attached
// (localOnly), and takes the lost-carrier path when it finds the line gone.

// Sends text to the caller.
void SendToCaller(std::string_view text);

// Sends one byte to the caller.
void SendByteToCaller(unsigned char byte);

// Returns true when a byte from the caller waits.
bool CallerByteWaiting();

// Takes the caller's oldest waiting byte (0-255); -1 when none waits.
int TakeCallerByte();

// Returns the caller's oldest waiting byte without taking it, -1 when none;
// looks at nothing but what has arrived, so it never ends the call.
int PeekCallerByte();

// Returns what a wait for the caller's keys polls (readable while bytes or a
// hang-up wait); -1 when no remote caller is attached.
int CallerWakeFd();

// Returns the caller's line itself, polled beside CallerWakeFd so that a key
// is taken without waiting for the receive thread to pass it on; -1 when
// there is none to watch.
int CallerArrivalFd();

// While on (a file display runs), keeps what is written to the caller but not
// yet received short, so that a Ctrl-X is seen at once at any line speed.
void KeepCallerQueueShort(bool on);

// Returns true when the caller's line may be handed bytes at once (no remote
// caller, or they fit what the port lets be in flight), so a slow line's
// display goes piece by piece and a Ctrl-X is seen between them.
bool CallerTakesAtOnce(size_t bytes);

// Drops what the caller's line still holds of a display the caller ended, as
// far as it can without cutting a sequence or a character. Never fails.
void DropCallerHeldOutput();

// Writes what the port holds for the caller, then draws the local screen, so
// that neither side is left behind while the door waits.
void ShowBothSides();

// Waits whole seconds (Pause) once both sides are shown; a hang-up ends the
// wait at once and takes the lost-carrier path.
void PauseCall(int seconds);

// Waits milliseconds (ClockSleep) once both sides are shown; a hang-up ends
// the wait at once and takes the lost-carrier path.
void SleepCall(int milliseconds);
