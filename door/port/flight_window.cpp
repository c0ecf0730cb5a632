/*
 * Decides from totals alone and keeps nothing between calls: the caller stores the returned window
 * and restarts its totals when spanOver is set.
 */
#include "door/port/flight_window.h"

#include <algorithm>

FlightStep FlightWindowStep(FlightWindow window, const FlightSpanSoFar& span, FlightBounds bounds) {
  const auto bounded = [&](uint64_t bytes) {
    return static_cast<size_t>(std::clamp<uint64_t>(bytes, bounds.least, bounds.most));
  };
  if (span.elapsed < kFlightSpan) {
    if (span.delivered < window.allowed) return {window, false};
    // Until a span has been measured only the port's buffer limits the growth.
    const uint64_t ceiling = window.perSpan > 0 ? 2 * window.perSpan : bounds.most;
    // The max stops a low ceiling from shrinking the allowance mid-span: 1000 allowed with 300
    // measured stays 1000, not 600.
    window.allowed =
        bounded(std::min<uint64_t>(uint64_t{window.allowed} * 2, std::max(ceiling, uint64_t{window.allowed})));
    return {window, true};
  }
  const auto spanNs = std::chrono::duration_cast<std::chrono::nanoseconds>(kFlightSpan).count();
  // A late look is scaled down: 3000 bytes in 150 ms count as 2000.
  const auto delivered = static_cast<uint64_t>(static_cast<long double>(span.delivered) * spanNs /
                                               static_cast<long double>(span.elapsed.count()));
  if (span.doorWaited) {
    // The first measure is taken whole; later, 800 measured and 400 delivered give 700.
    window.perSpan = window.perSpan == 0 ? delivered : (3 * window.perSpan + delivered) / 4;
    window.allowed = bounded(window.perSpan);
  } else {
    window.perSpan = std::max(window.perSpan, delivered);
    window.allowed = bounded(std::max<uint64_t>(window.allowed, delivered));
  }
  return {window, true};
}
