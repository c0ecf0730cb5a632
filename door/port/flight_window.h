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

// The allowance that follows, and whether the span is over (the next begins now).
struct FlightStep {
  size_t allowed = 0;
  bool spanOver = false;
};

// Returns the next allowance: doubled once the line has delivered a whole
// allowance within a span; at a span's end, what the line delivered in it
// (scaled to kFlightSpan) if the door waited for the line, else the larger of
// that and the current one (the door, not the line, set the pace); always
// within bounds. Never fails.
FlightStep FlightWindowStep(size_t allowed, const FlightSpanSoFar& span, FlightBounds bounds);
