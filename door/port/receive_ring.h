#pragma once
// The caller's bytes waiting to be read: a fixed ring whose newest bytes
// survive an overflow. Not locked itself; the port guards it and never puts
// more than there is room for.
#include <cstddef>

constexpr size_t kReceiveRingSize = 1200;

struct ReceiveRing {
  unsigned char bytes[kReceiveRingSize] = {};
  size_t writeAt = 0;
  size_t readAt = 0;
};

// Stores byte as the newest; when the ring is full the oldest unread byte is dropped. Never fails.
void RingPut(ReceiveRing& ring, unsigned char byte);

// Removes and returns the oldest unread byte (0-255); -1 when the ring is empty.
int RingTake(ReceiveRing& ring);

// Returns the oldest unread byte without removing it; -1 when the ring is empty.
int RingPeek(const ReceiveRing& ring);

// Returns true when no unread byte is held.
bool RingEmpty(const ReceiveRing& ring);

// Returns the number of unread bytes, at most kReceiveRingSize - 1.
size_t RingCount(const ReceiveRing& ring);

// Returns how many bytes can be put before the oldest would be dropped.
size_t RingRoom(const ReceiveRing& ring);

// Drops every unread byte. Never fails.
void RingClear(ReceiveRing& ring);
