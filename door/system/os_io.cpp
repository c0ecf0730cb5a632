/*
 * Writes whole buffers to a descriptor and reads the steady clocks. WriteAll loops until nothing
 * is left, so a length of 0 succeeds without a write.
 */
#include "door/system/os_io.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

bool WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Waits without a time limit. An error on fd also ends the poll, and the next write then
      // reports it.
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // The reader is gone (EIO, EPIPE, a closed pty): the rest cannot be written.
    return false;
  }
  return true;
}

long long MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before multiplying, so the product is computed in long long whatever the width of
  // time_t.
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

long long CoarseMonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

long long MonotonicMillis() { return MonotonicNanos() / 1'000'000; }
