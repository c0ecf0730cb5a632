/*
 * Bytes enter at writeAt and leave at readAt, both wrapping round one fixed array; equal indexes
 * mean empty, and the count and room follow from those two alone.
 */
#include "door/port/receive_ring.h"

namespace {

size_t Next(size_t at) { return at + 1 == kReceiveRingSize ? 0 : at + 1; }

}  // namespace

void RingPut(ReceiveRing& ring, unsigned char byte) {
  ring.bytes[ring.writeAt] = byte;
  ring.writeAt = Next(ring.writeAt);
  // One slot always stays free, so a full ring is told apart from an empty one.
  if (ring.writeAt == ring.readAt) ring.readAt = Next(ring.readAt);
}

int RingTake(ReceiveRing& ring) {
  if (RingEmpty(ring)) return -1;
  int byte = ring.bytes[ring.readAt];
  ring.readAt = Next(ring.readAt);
  return byte;
}

int RingPeek(const ReceiveRing& ring) { return RingEmpty(ring) ? -1 : ring.bytes[ring.readAt]; }

bool RingEmpty(const ReceiveRing& ring) { return ring.writeAt == ring.readAt; }

// Adding the size first keeps the unsigned difference from going below zero: writeAt 5 and readAt
// 1190 give (5 + 1200 - 1190) % 1200 = 15.
size_t RingCount(const ReceiveRing& ring) { return (ring.writeAt + kReceiveRingSize - ring.readAt) % kReceiveRingSize; }

size_t RingRoom(const ReceiveRing& ring) { return kReceiveRingSize - 1 - RingCount(ring); }

void RingClear(ReceiveRing& ring) { ring.readAt = ring.writeAt; }
