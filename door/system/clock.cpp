/*
 * Gives the local date and time, a seconds count made from it, and waits, all based on one
 * millisecond value of local wall time. LocalMillisNow takes that value from the system clock or
 * the test clock; with the test clock on, a sleep moves the value instead of waiting. The pauses
 * watch the seconds count: they sleep to the next whole second and look again.
 */
#include "door/system/clock.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

struct ClockState {
  bool testClockOn = false;
  // The test clock's local time as milliseconds since 1970, read through UTC
  // arithmetic so that no time zone or summer time shifts it.
  long long testClockMillis = 0;
  void (*testSleepStep)() = nullptr;
};

ClockState clockState;

// Returns the local wall-clock time as milliseconds since 1970 (no zone applied).
long long LocalMillisNow() {
  if (clockState.testClockOn) return clockState.testClockMillis;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // timegm reads the local fields as if they were UTC, so 09:00 on the wall counts as 09:00 in any
  // zone; gmtime_r in ClockNow turns it back the same way.
  return static_cast<long long>(timegm(&local)) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

LocalDateTime ClockNow() {
  long long millis = LocalMillisNow();
  // Rounds down before 1970 too: -1 ms gives second -1, where plain division would give 0.
  time_t seconds = static_cast<time_t>(millis >= 0 ? millis / 1000 : (millis - 999) / 1000);
  tm parts{};
  gmtime_r(&seconds, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

int ClockMillisToNextSecond() {
  long long millis = LocalMillisNow();
  // Keeps the remainder within 0 to 999 for negative times as well. On a whole second the result
  // is 1000, not 0, so a pause's sleep has time to wait.
  int into = static_cast<int>(((millis % 1000) + 1000) % 1000);
  return 1000 - into;
}

void ClockSleep(int milliseconds) {
  if (milliseconds <= 0) return;
  if (clockState.testClockOn) {
    if (clockState.testSleepStep) clockState.testSleepStep();
    clockState.testClockMillis += milliseconds;
    return;
  }
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // When a signal cuts the sleep short, nanosleep leaves the remaining time in wait for the next
  // round.
  while (nanosleep(&wait, &wait) != 0) {
  }
}

void TestClockSet(const LocalDateTime& when, int millis) {
  tm parts{};
  parts.tm_year = when.year - 1900;
  parts.tm_mon = when.month - 1;
  parts.tm_mday = when.day;
  parts.tm_hour = when.hour;
  parts.tm_min = when.minute;
  parts.tm_sec = when.second;
  clockState.testClockMillis = static_cast<long long>(timegm(&parts)) * 1000 + millis;
  clockState.testClockOn = true;
}

void TestClockAdvance(long long milliseconds) { clockState.testClockMillis += milliseconds; }

bool TestClockOn() { return clockState.testClockOn; }

void TestClockOnSleep(void (*step)()) { clockState.testSleepStep = step; }

void ClockReset() { clockState = ClockState{}; }

int32_t SecondsOf(const LocalDateTime& when) {
  static const int daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int y = when.year - 1980;
  // A month outside 1 to 12 counts as January, which keeps the table index in range.
  int month = when.month >= 1 && when.month <= 12 ? when.month : 1;
  int dayOfYear = daysBeforeMonth[month - 1] + when.day - 1;
  if (y % 4 == 0 && month > 2) dayOfYear += 1;
  // (y + 3) / 4 counts the leap days of earlier years: 1981-01-01 is 365 + 1 + 0 = 366 days after
  // 1980-01-01.
  int64_t days = static_cast<int64_t>(y) * 365 + (y + 3) / 4 + dayOfYear;
  int64_t seconds = days * 86400 + when.hour * 3600 + when.minute * 60 + when.second + 315532800;
  return static_cast<int32_t>(seconds);
}

int32_t SecondsNow() { return SecondsOf(ClockNow()); }

// Started at 10.7 seconds, Pause(2) sleeps to 11 and then to 12, so it lasts 1.3 seconds.
void Pause(int seconds) {
  int32_t start = SecondsNow();
  // The seconds value changes only at whole seconds: sleep to the next one.
  while (SecondsNow() - start < seconds) ClockSleep(ClockMillisToNextSecond());
}

bool SleepUnlessReadable(int milliseconds, int fd) {
  if (fd < 0 || clockState.testClockOn) {
    ClockSleep(milliseconds);
    return false;
  }
  // A fixed end on the steady clock lets an interrupted poll go on with just the time left, even
  // if the system clock is set meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int got = poll(&ready, 1, static_cast<int>(left.count()));
    if (got > 0) return true;
    if (got < 0 && errno != EINTR) {
      // When poll itself fails, the rest is slept without watching fd, so a caller's loop does not
      // spin.
      ClockSleep(static_cast<int>(left.count()));
      return false;
    }
  }
}

bool PauseUnlessReadable(int seconds, int fd) {
  int32_t start = SecondsNow();
  while (SecondsNow() - start < seconds)
    if (SleepUnlessReadable(ClockMillisToNextSecond(), fd)) return true;
  return false;
}

std::string TimeOfDayText() {
  LocalDateTime now = ClockNow();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  return text;
}
