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
    FlightWindow window;
    uint64_t delivered;
    milliseconds elapsed;
    bool doorWaited;
    FlightWindow next;
    bool spanOver;
  } cases[] = {
      {"a whole allowance gone early doubles it", {1000, 0}, 1000, milliseconds(5), true, {2000, 0}, true},
      {"more than an allowance gone early doubles it once", {1000, 0}, 50000, milliseconds(1), false, {2000, 0}, true},
      {"doubling stops at the port's buffer",
       {100 * 1024, 0},
       100 * 1024,
       milliseconds(1),
       true,
       {128 * 1024, 0},
       true},
      {"and at twice the line's measured span", {150, 100}, 150, milliseconds(1), true, {200, 100}, true},
      {"which never cuts it", {300, 100}, 300, milliseconds(1), true, {300, 100}, true},
      {"part of one within the span waits", {1000, 0}, 999, milliseconds(99), true, {1000, 0}, false},
      {"nothing yet within the span waits", {32, 0}, 0, milliseconds(0), true, {32, 0}, false},
      // 2400 bps: 240 bytes a second, 24 in a tenth, so the floor holds.
      {"the first measured span sets the allowance", {4096, 0}, 24, milliseconds(100), true, {32, 24}, true},
      // 9600 bps over a span and a half: 144 bytes in 150 ms is 96 a tenth.
      {"the measure is scaled to one span", {4096, 0}, 144, milliseconds(150), true, {96, 96}, true},
      {"a burst moves the measure a quarter of the way", {96, 96}, 496, milliseconds(100), true, {196, 196}, true},
      {"so does a span with nothing", {400, 400}, 0, milliseconds(100), true, {300, 300}, true},
      {"a span the door set the pace of keeps the allowance",
       {4096, 500},
       100,
       milliseconds(100),
       false,
       {4096, 500},
       true},
      {"and raises both to what the line took", {1000, 500}, 3000, milliseconds(200), false, {1500, 1500}, true},
  };
  for (const auto& c : cases) {
    const FlightStep step = FlightWindowStep(c.window, {c.delivered, c.elapsed, c.doorWaited}, kBounds);
    EXPECT_EQ(step.window.allowed, c.next.allowed) << c.what;
    EXPECT_EQ(step.window.perSpan, c.next.perSpan) << c.what;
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
  } cases[] = {
      {240, 32, 32 * 3}, {960, 96 / 2, 96 * 3}, {3840, 384 / 2, 384 * 3}, {100'000'000, 128 * 1024, 128 * 1024}};
  for (const auto& c : cases) {
    FlightWindow window{kBounds.least, 0};
    uint64_t delivered = 0, queued = 0;
    milliseconds elapsed{0};
    bool waited = false;
    size_t smallest = SIZE_MAX, largest = 0;
    const milliseconds tick{5};
    for (int i = 0; i < 2000; ++i) {  // ten seconds
      // The door fills what may be in flight; the line then takes its tick's worth.
      if (queued < window.allowed) queued = window.allowed;
      waited = true;
      const uint64_t taken = std::min<uint64_t>(queued, c.bytesPerSecond * static_cast<uint64_t>(tick.count()) / 1000);
      queued -= taken;
      delivered += taken;
      elapsed += tick;
      const FlightStep step = FlightWindowStep(window, {delivered, elapsed, waited}, kBounds);
      window = step.window;
      if (step.spanOver) delivered = 0, elapsed = milliseconds(0), waited = false;
      if (i >= 1000) smallest = std::min(smallest, window.allowed), largest = std::max(largest, window.allowed);
    }
    EXPECT_GE(smallest, c.least) << c.bytesPerSecond;
    EXPECT_LE(largest, c.most) << c.bytesPerSecond;
  }
}

}  // namespace
