#pragma once
// The two calls every unit that talks to a descriptor or measures a delay needs.
#include <cstddef>

// Writes every byte to fd, retrying short and interrupted writes and waiting
// (in poll, never spinning) while fd cannot take more; false at the first
// error, the rest unwritten. Async-signal-safe.
bool WriteAll(int fd, const char* bytes, size_t length);

// Returns a steady clock's milliseconds, for delays only (never the time of day).
long long MonotonicMillis();

// Returns the same steady clock in nanoseconds.
long long MonotonicNanos();

// Returns the steady clock as of the system's last tick (a few milliseconds
// behind at most), a fraction of MonotonicNanos' cost, for checks made every line.
long long CoarseMonotonicNanos();
