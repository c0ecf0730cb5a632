#include "door/port/flight_window.h"

#include <algorithm>

FlightStep FlightWindowStep(size_t allowed, const FlightSpanSoFar& span, FlightBounds bounds) {
  const auto bounded = [&](uint64_t bytes) {
    return static_cast<size_t>(std::clamp<uint64_t>(bytes, bounds.least, bounds.most));
  };
  // A whole allowance gone within a span: the line takes more than a tenth of a second's worth.
  if (span.delivered >= allowed && span.elapsed < kFlightSpan) return {bounded(uint64_t{allowed} * 2), true};
  if (span.elapsed < kFlightSpan) return {bounded(allowed), false};
  const auto spanNs = std::chrono::duration_cast<std::chrono::nanoseconds>(kFlightSpan).count();
  const auto perSpan = static_cast<uint64_t>(static_cast<long double>(span.delivered) * spanNs /
                                             static_cast<long double>(span.elapsed.count()));
  if (span.doorWaited) return {bounded(perSpan), true};
  return {bounded(std::max<uint64_t>(allowed, perSpan)), true};
}
