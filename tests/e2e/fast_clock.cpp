// A faster clock for the end-to-end checks, preloaded into the real program:
// every clock reading runs NOTICOR_CLOCK_FACTOR times as fast as the wall
// clock from the moment the program starts, and every sleep and poll timeout
// is shortened by the same factor, so that a wait of thirty seconds on the
// program's own clock passes in a second or two. The program is not changed.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cstdlib>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);
using NanoSleep = int (*)(const timespec*, timespec*);
using ClockNanoSleep = int (*)(clockid_t, int, const timespec*, timespec*);
using Poll = int (*)(pollfd*, nfds_t, int);
using PPoll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);

constexpr long long kNanosPerSecond = 1'000'000'000;
// The clocks whose start is remembered (CLOCK_REALTIME ... CLOCK_BOOTTIME).
constexpr int kClocks = 8;

struct FastClock {
  long long factor = 1;
  ClockGetTime clockGetTime = nullptr;
  NanoSleep nanoSleep = nullptr;
  ClockNanoSleep clockNanoSleep = nullptr;
  Poll poll = nullptr;
  PPoll ppoll = nullptr;
  // Each clock's real reading when the program started: the faster time runs from there.
  long long start[kClocks] = {};
};

FastClock fast;

long long NanosOf(const timespec& time) { return time.tv_sec * kNanosPerSecond + time.tv_nsec; }

timespec TimeOf(long long nanos) { return {nanos / kNanosPerSecond, nanos % kNanosPerSecond}; }

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Returns the real time that a reading of the faster clock stands for.
long long RealOf(clockid_t clock, long long fastNanos) {
  if (clock < 0 || clock >= kClocks) return fastNanos;
  return fast.start[clock] + (fastNanos - fast.start[clock]) / fast.factor;
}

// Finds the calls it stands in front of and notes where each clock starts; once.
[[gnu::constructor]] void StartFastClock() {
  if (fast.clockGetTime) return;
  fast.clockGetTime = Next<ClockGetTime>("clock_gettime");
  fast.nanoSleep = Next<NanoSleep>("nanosleep");
  fast.clockNanoSleep = Next<ClockNanoSleep>("clock_nanosleep");
  fast.poll = Next<Poll>("poll");
  fast.ppoll = Next<PPoll>("ppoll");
  if (const char* factor = std::getenv("NOTICOR_CLOCK_FACTOR")) fast.factor = std::atoll(factor);
  if (fast.factor < 1) fast.factor = 1;
  for (int clock = 0; clock < kClocks; ++clock) {
    timespec now{};
    if (fast.clockGetTime(clock, &now) == 0) fast.start[clock] = NanosOf(now);
  }
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
  // A library that starts before this one may already read the clock.
  StartFastClock();
  const int result = fast.clockGetTime(clock, time);
  if (result != 0 || clock < 0 || clock >= kClocks) return result;
  *time = TimeOf(fast.start[clock] + (NanosOf(*time) - fast.start[clock]) * fast.factor);
  return 0;
}

extern "C" int nanosleep(const timespec* wait, timespec* left) {
  StartFastClock();
  const timespec shorter = TimeOf(NanosOf(*wait) / fast.factor);
  timespec shorterLeft{};
  const int result = fast.nanoSleep(&shorter, &shorterLeft);
  if (result != 0 && left) *left = TimeOf(NanosOf(shorterLeft) * fast.factor);
  return result;
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* wait, timespec* left) {
  StartFastClock();
  if (flags & TIMER_ABSTIME) {
    const timespec until = TimeOf(RealOf(clock, NanosOf(*wait)));
    return fast.clockNanoSleep(clock, flags, &until, left);
  }
  const timespec shorter = TimeOf(NanosOf(*wait) / fast.factor);
  timespec shorterLeft{};
  const int result = fast.clockNanoSleep(clock, flags, &shorter, &shorterLeft);
  if (result != 0 && left) *left = TimeOf(NanosOf(shorterLeft) * fast.factor);
  return result;
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  StartFastClock();
  // A timeout that is not 0 stays one: a wait is never turned into a look.
  if (timeout > 0) timeout = static_cast<int>((timeout + fast.factor - 1) / fast.factor);
  return fast.poll(fds, count, timeout);
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  StartFastClock();
  if (!timeout) return fast.ppoll(fds, count, timeout, mask);
  const timespec shorter = TimeOf(NanosOf(*timeout) / fast.factor);
  return fast.ppoll(fds, count, &shorter, mask);
}
