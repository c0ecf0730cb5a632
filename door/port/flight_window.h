#pragma once
// How much a display may keep undelivered toward the caller (in the port and
// the kernel): grown while the line takes it quickly, cut to a tenth of a
// second of what the line delivers when it does not, so an abort shows at
// once on a slow line and a fast one runs at full speed. Pure: the port hands
// in what the kernel reported.
#include <chrono>
#include <cstddef>
#include <cstdint>

// The span over which delivery is measured; an allowance is what the line
// delivers in one.
constexpr std::chrono::milliseconds kFlightSpan{100};

// The bounds of an allowance: the least (a slow line's tenth of a second) and the most (the port's buffer).
struct FlightBounds {
  size_t least = 0;
  size_t most = 0;
};

// What the line did since the span began.
struct FlightSpanSoFar {
  uint64_t delivered = 0;              // bytes that left the kernel's queue (taken by the caller)
  std::chrono::nanoseconds elapsed{};  // since the span began
  bool doorWaited = false;             // the door held text back for the line in this span
};

// What may be in flight, and what the line delivers in a span as measured so far.
struct FlightWindow {
  size_t allowed = 0;
  uint64_t perSpan = 0;  // smoothed over the spans the door waited in; 0 until one ends
};

// The window that follows, and whether the span is over (the next begins now).
struct FlightStep {
  FlightWindow window;
  bool spanOver = false;
};

// Returns the next window. Once the line has delivered a whole allowance
// within a span, the allowance doubles, to at most twice the measured span's
// worth (a line whose receiver takes a burst at once is no faster for it).
// At a span's end in which the door waited for the line, the measure moves a
// quarter of the way to what the line delivered (scaled to kFlightSpan) and
// the allowance becomes it; in a span the door set the pace of, neither
// shrinks. Always within bounds. Never fails.
FlightStep FlightWindowStep(FlightWindow window, const FlightSpanSoFar& span, FlightBounds bounds);
