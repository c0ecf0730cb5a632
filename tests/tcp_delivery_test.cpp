/*
 * Checks that TcpDeliveryRate measures a TCP connection after data has been sent and acknowledged,
 * and returns 0 for a local socket, a pipe or no descriptor.
 */
#include "door/port/tcp_delivery.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/caller_line.h"

namespace {

// Waits until everything sent on fd is acknowledged; false when it is not within ten seconds.
bool AllAcknowledged(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // SIOCOUTQ gives the bytes in the send queue that the other end has not acknowledged yet, so 0
    // means all have arrived.
    int queued = -1;
    if (ioctl(fd, SIOCOUTQ, &queued) != 0) return false;
    if (queued == 0) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(TcpDeliveryTest, ATcpLineIsMeasuredOnceWhatWasSentIsAcknowledged) {
  auto [door, caller] = TcpPair();
  const std::string menu(4096, 'm');
  ASSERT_EQ(write(door, menu.data(), menu.size()), static_cast<ssize_t>(menu.size()));
  std::string arrived(menu.size(), '\0');
  // A stream read may return only part of the 4096 bytes, so reading goes on until all are in.
  for (size_t got = 0; got < menu.size();) {
    const ssize_t n = read(caller, arrived.data() + got, menu.size() - got);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
  // That the caller has read everything does not prove that the acknowledgement is back at the
  // sending side, so it is awaited before measuring.
  ASSERT_TRUE(AllAcknowledged(door));
  // Loopback carries far more than a kilobyte a second, however loaded the machine.
  EXPECT_GT(TcpDeliveryRate(door), 1000u);
  close(door);
  close(caller);
}

TEST(TcpDeliveryTest, NothingIsMeasuredOnOtherLines) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(TcpDeliveryRate(pair[0]), 0u) << "a local socket";
  close(pair[0]);
  close(pair[1]);
  ASSERT_EQ(pipe(pair), 0);
  EXPECT_EQ(TcpDeliveryRate(pair[1]), 0u) << "a pipe";
  close(pair[0]);
  close(pair[1]);
  EXPECT_EQ(TcpDeliveryRate(-1), 0u) << "no descriptor";
}

}  // namespace
