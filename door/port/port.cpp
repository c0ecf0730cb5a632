#include "door/port/port.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace {

int deviceFd = -1;
bool deviceFailed = false;
// Bytes from the caller not yet taken, oldest first; the newest survive an overflow.
std::string received;
constexpr size_t kMostReceived = 1199;

// Moves what the device has received into the buffer, without waiting.
void TakeArrived() {
  char chunk[512];
  for (;;) {
    pollfd ready{deviceFd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) return;
    ssize_t got = read(deviceFd, chunk, sizeof chunk);
    if (got <= 0) return;
    received.append(chunk, static_cast<size_t>(got));
    if (received.size() > kMostReceived) received.erase(0, received.size() - kMostReceived);
  }
}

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
  received.clear();
}

bool PortIsOpen() { return deviceFd >= 0; }

bool PortDeviceFailed() { return deviceFailed; }

int PortOpen(int, long) { return 1; }

int PortSetFormat(int parity, int dataBits) {
  if (parity < 0 || parity > 1 || dataBits < 5 || dataBits > 8) return 2;
  return deviceFd < 0 ? 1 : 0;
}

void PortClose() { PortUseDevice(-1); }

bool PortRxEmpty() {
  if (deviceFd < 0) return true;
  if (received.empty()) TakeArrived();
  return received.empty();
}

int PortReadByte() {
  if (deviceFd < 0) return -1;
  WatchCarrier();
  if (PortRxEmpty()) return -1;
  int byte = static_cast<unsigned char>(received[0]);
  received.erase(0, 1);
  return byte;
}

int PortPeekByte() {
  if (PortRxEmpty()) return -1;
  return static_cast<unsigned char>(received[0]);
}
