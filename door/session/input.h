#pragma once
// Key and line input: the key poll over the caller's line and the local
// keyboard, the one wait for a key that every prompt uses, the line input
// every answer is read with, and the two watchdogs that end a call (no
// answer for 240 seconds, the caller's time used up).
#include <cstdint>
#include <string>

#include "door/session/sysop_keys.h"

// Whether a wait for a key ends the call after 240 seconds without an answer.
enum class IdleCheck { Off, On };

// The 5-minute warning: armed by the first time check with a remote caller, given once.
enum class TimeWarning { NotArmed, Armed, Given };

// Returns minutesAllowed + extra - elapsed seconds / 60, rounded halves to even.
int MinutesLeftAt(int allowed, int extra, int32_t elapsedSeconds);

// Returns the next key without ever waiting: the caller's byte first, else a
// local key (the sysop's keys acted on here); 0 when none. Runs the status
// clock and the time check first; may end the program (F8, time used up).
int PollKey();

// Returns the waiting local key's character (0 for a key without one), else
// the caller's next byte, else 0. Takes nothing.
int PeekInput();

// Blocks until a key may be waiting or the next second's checks are due;
// never spins. With the test clock on it moves the clock to the next second instead.
void WaitForKeyOrSecond();

// Returns the next key that PollKey gives (never 0), blocking between polls;
// with IdleCheck::On runs CheckIdle before each block. May end the program.
int WaitForKey(IdleCheck idle);

// Reads an answer into buffer, whose length on entry is the most that can be
// typed (callers pass blanks); returns with the answer, trailing blanks removed,
// after Enter. Ends the line on both screens. May end the program.
void InputLine(std::string& buffer);

// Ends the call when no answer was completed for more than 240 seconds; otherwise runs the time check.
void CheckIdle();

// Recomputes minutesLeft; gives the 5-minute warning once or ends the call when time is up.
void CheckTime();

// Starts a time freeze (chat, DOS shell).
void FreezeStart();

// Gives the frozen minutes back to the caller, then runs the time check.
void FreezeEnd();

// Returns where the 5-minute warning stands.
TimeWarning TimeWarningState();

// Returns the seconds value that the last time check read.
int32_t TimeCheckedAt();

// Starts the call's time checks at start (a seconds value): the warning not
// armed, the last time check at start.
void InputStartCall(int32_t start);

// Makes work run whenever a wait for a key has sent what is held and is about
// to block (nullptr: nothing), for what can be done while the caller reads;
// paging sets it at the start of a call.
void InputWhileWaiting(void (*work)());

// Puts the key input and the time checks back as the program starts them.
void InputReset();
