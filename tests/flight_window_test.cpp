#include "door/port/flight_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

using std::chrono::milliseconds;

constexpr FlightBounds kBounds{32, 128 * 1024};

TEST(FlightWindowTest, GrowsWhileTheLineKeepsUpAndCutsToWhatItDelivers) {
  const struct {
    const char* what;
    size_t allowed;
    uint64_t delivered;
    milliseconds elapsed;
    bool doorWaited;
    size_t next;
    bool spanOver;
  } cases[] = {
      {"a whole allowance gone early doubles it", 1000, 1000, milliseconds(5), true, 2000, true},
      {"more than an allowance gone early doubles it once", 1000, 50000, milliseconds(1), false, 2000, true},
      {"doubling stops at the port's buffer", 100 * 1024, 100 * 1024, milliseconds(1), true, 128 * 1024, true},
      {"part of one within the span waits", 1000, 999, milliseconds(99), true, 1000, false},
      {"nothing yet within the span waits", 32, 0, milliseconds(0), true, 32, false},
      // 2400 bps: 240 bytes a second, 24 in a tenth, so the floor holds.
      {"a slow line the door waited for cuts to the least", 4096, 24, milliseconds(100), true, 32, true},
      // 9600 bps over a span and a half: 144 bytes in 150 ms is 96 a tenth.
      {"the cut is scaled to one span", 4096, 144, milliseconds(150), true, 96, true},
      {"a line that delivered nothing cuts to the least", 4096, 0, milliseconds(300), true, 32, true},
      {"a span the door set the pace of keeps the allowance", 4096, 100, milliseconds(100), false, 4096, true},
      {"and raises it to what the line took", 1000, 3000, milliseconds(200), false, 1500, true},
      {"a line that took the whole allowance late is measured", 1000, 1000, milliseconds(200), true, 500, true},
  };
  for (const auto& c : cases) {
    const FlightStep step = FlightWindowStep(c.allowed, {c.delivered, c.elapsed, c.doorWaited}, kBounds);
    EXPECT_EQ(step.allowed, c.next) << c.what;
    EXPECT_EQ(step.spanOver, c.spanOver) << c.what;
  }
}

// Run against a model line: every step the line delivers what it can of what
// is queued; the allowance must settle near a tenth of a second of its rate
// (so an abort shows within about that), and reach the port's buffer on a
// line fast enough to take it.
TEST(FlightWindowTest, SettlesNearATenthOfASecondOfTheLine) {
  const struct {
    uint64_t bytesPerSecond;
    size_t least;
    size_t most;
  } cases[] = {{240, 32, 32 * 3}, {960, 96 / 2, 96 * 3}, {3840, 384 / 2, 384 * 3}, {100'000'000, 128 * 1024, 128 * 1024}};
  for (const auto& c : cases) {
    size_t allowed = kBounds.least;
    uint64_t delivered = 0, queued = 0;
    milliseconds elapsed{0};
    bool waited = false;
    size_t smallest = SIZE_MAX, largest = 0;
    const milliseconds tick{5};
    for (int i = 0; i < 2000; ++i) {  // ten seconds
      // The door fills what may be in flight; the line then takes its tick's worth.
      if (queued < allowed) queued = allowed;
      waited = waited || queued >= allowed;
      const uint64_t taken = std::min<uint64_t>(queued, c.bytesPerSecond * static_cast<uint64_t>(tick.count()) / 1000);
      queued -= taken;
      delivered += taken;
      elapsed += tick;
      const FlightStep step = FlightWindowStep(allowed, {delivered, elapsed, waited}, kBounds);
      allowed = step.allowed;
      if (step.spanOver) delivered = 0, elapsed = milliseconds(0), waited = false;
      if (i >= 1000) smallest = std::min(smallest, allowed), largest = std::max(largest, allowed);
    }
    EXPECT_GE(smallest, c.least) << c.bytesPerSecond;
    EXPECT_LE(largest, c.most) << c.bytesPerSecond;
  }
}

}  // namespace
