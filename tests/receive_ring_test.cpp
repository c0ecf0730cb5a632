/*
 * Checks that a full ring drops its oldest bytes, gives the rest back in arrival order and answers
 * -1 once empty.
 */
#include "door/port/receive_ring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string TakeAll(ReceiveRing& ring) {
  std::string taken;
  // byte is an int so that -1 ends the loop while a NUL byte, 0, is still taken.
  for (int byte; (byte = RingTake(ring)) >= 0;) taken += static_cast<char>(byte);
  return taken;
}

TEST(ReceiveRingTest, KeepsTheNewestBytesOldestFirst) {
  const struct {
    size_t arriving;
    size_t kept;
  } cases[] = {{0, 0}, {1, 1}, {1199, 1199}, {1200, 1199}, {1300, 1199}, {5000, 1199}};
  for (const auto& c : cases) {
    ReceiveRing ring;
    std::string sent;
    for (size_t i = 0; i < c.arriving; ++i) sent += static_cast<char>(i % 251);  // NUL included
    for (char byte : sent) RingPut(ring, static_cast<unsigned char>(byte));
    EXPECT_EQ(RingCount(ring), c.kept) << c.arriving;
    EXPECT_EQ(RingRoom(ring), kReceiveRingSize - 1 - c.kept) << c.arriving;
    EXPECT_EQ(RingEmpty(ring), c.kept == 0);
    // With 1300 bytes arriving and 1199 kept, the oldest left is sent[101]. The cast keeps bytes
    // above 127 from comparing as negative.
    EXPECT_EQ(RingPeek(ring), c.kept ? static_cast<unsigned char>(sent[c.arriving - c.kept]) : -1);
    EXPECT_TRUE(TakeAll(ring) == sent.substr(c.arriving - c.kept)) << c.arriving;
    EXPECT_EQ(RingTake(ring), -1);
  }
}

TEST(ReceiveRingTest, TakingAndArrivingInTurnWrapsAround) {
  ReceiveRing ring;
  std::string sent, taken;
  // Three times round the ring, up to ten bytes waiting at a time.
  for (int i = 0; i < 3 * static_cast<int>(kReceiveRingSize); ++i) {
    RingPut(ring, static_cast<unsigned char>(i * 7));
    sent += static_cast<char>(i * 7);
    // Taking starts at the eleventh waiting byte, so the ring never fills and every byte sent must
    // come back.
    if (RingCount(ring) > 10) taken += static_cast<char>(RingTake(ring));
  }
  taken += TakeAll(ring);
  EXPECT_TRUE(taken == sent) << "taken " << taken.size() << " of " << sent.size();

  RingPut(ring, 'x');
  RingClear(ring);
  EXPECT_TRUE(RingEmpty(ring));
  EXPECT_EQ(RingPeek(ring), -1);
}

}  // namespace
