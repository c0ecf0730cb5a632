#pragma once
// The local clock, the seconds count built on it, and the pause. Tests can run
// the clock from a settable value, so time limits are tested without waiting.
#include <cstdint>
#include <string>

struct LocalDateTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Returns the local date and time now (the test clock's value when it is on).
LocalDateTime ClockNow();

// Returns the milliseconds left until the local clock reaches its next whole second (1-1000).
int ClockMillisToNextSecond();

// Waits the given milliseconds; with the test clock on, runs its sleep step and moves it on instead.
void ClockSleep(int milliseconds);

// Puts the clock back as the program starts it: the system clock, no sleep step.
void ClockReset();

// Turns the test clock on at the given local time and fraction of a second.
void TestClockSet(const LocalDateTime& when, int millis = 0);
// Makes step run at every sleep of the test clock, before it moves on
// (nullptr: nothing): where a test delivers what arrives while the door waits.
void TestClockOnSleep(void (*step)());
// Moves the test clock on by the given milliseconds.
void TestClockAdvance(long long milliseconds);
// Returns true while the test clock is on.
bool TestClockOn();

// Returns the seconds value of a local date and time: seconds since
// 1970-01-01 of the local clock, every fourth year a leap year.
int32_t SecondsOf(const LocalDateTime& when);

// Returns the seconds value of now.
int32_t SecondsNow();

// Returns once the seconds value has advanced by at least seconds; sleeps, never spins.
void Pause(int seconds);

// As Pause, but returns at once when fd (-1: none) polls readable; the test
// clock's pause runs as Pause does. Returns true when fd ended it.
bool PauseUnlessReadable(int seconds, int fd);

// As ClockSleep, but returns at once when fd (-1: none) polls readable; the
// test clock's sleep runs as ClockSleep does. Returns true when fd ended it.
bool SleepUnlessReadable(int milliseconds, int fd);

// Returns the time of day as HH:MM:SS.
std::string TimeOfDayText();
