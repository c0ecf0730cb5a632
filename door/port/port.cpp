#include "door/port/port.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace {

int deviceFd = -1;
bool deviceFailed = false;

// The place for the carrier check made once before each send: opening a real
// device and watching its carrier come with the serial driver proper.
void WatchCarrier() {}

// Writes all of bytes, waiting (never spinning) while the device cannot take more.
void WriteAll(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = write(deviceFd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{deviceFd, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // The other end is gone (EIO, EPIPE, a closed pty): the rest cannot be sent.
    deviceFailed = true;
    return;
  }
}

}  // namespace

void PortSendText(std::string_view text) {
  if (deviceFd < 0) return;
  WatchCarrier();
  WriteAll(text.data(), text.size());
}

void PortSendByte(unsigned char byte) {
  if (deviceFd < 0) return;
  WatchCarrier();
  char one = static_cast<char>(byte);
  WriteAll(&one, 1);
}

void PortUseDevice(int fd) {
  deviceFd = fd < 0 ? -1 : fd;
  deviceFailed = false;
}

bool PortIsOpen() { return deviceFd >= 0; }

bool PortDeviceFailed() { return deviceFailed; }
