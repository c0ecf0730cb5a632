#pragma once
// Key and line input: the key poll over the caller's line and the local
// keyboard, the line input every answer is read with, and the two watchdogs
// that end a call (no answer for 240 seconds, the caller's time used up).
#include <cstdint>
#include <string>

// The key poll returns this when the sysop changed the status lines.
constexpr int kStatusChanged = -2;

// Letters pass as typed while set; otherwise a-z become A-Z.
extern bool mixedCase;
// A chat is running: letters keep their case and the time check rests.
extern bool chatActive;
// Minutes the sysop added (arrow keys) or the time freeze gave back.
extern int extraMinutes;
// Minutes the caller has left, as the last time check computed them.
extern int minutesLeft;
// When the current wait for the caller's answer began.
extern int32_t idleStart;
// The 5-minute warning: 0 not armed, 1 armed, 2 given.
extern int warningState;
// When the current time freeze began.
extern int32_t freezeStart;
// The seconds value of the last time check.
extern int32_t timeNow;

// Returns minutesAllowed + extra - elapsed seconds / 60, rounded halves to even.
int MinutesLeftAt(int allowed, int extra, int32_t elapsedSeconds);

// Returns the next key without ever waiting: the caller's byte first, else a
// local key (function keys acted on here); 0 when none. Runs the status clock
// and the time check first; may end the program (F8, time used up).
int PollKey();

// Blocks until a key may be waiting or the next second's checks are due;
// never spins. With the test clock on it moves the clock to the next second instead.
void WaitForKeyOrSecond();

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
