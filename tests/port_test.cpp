#include "door/port/port.h"

#include "door/console/terminal.h"
#include "door/port/receive_ring.h"
#include "tests/caller_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A pty whose master stands in for the caller's modem; NOTICOR_COM1 names its slave.
class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPort();
    modem_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(modem_, 0);
    ASSERT_EQ(grantpt(modem_), 0);
    ASSERT_EQ(unlockpt(modem_), 0);
    device_ = ptsname(modem_);
    setenv("NOTICOR_COM1", device_.c_str(), 1);
  }

  void TearDown() override {
    ResetPort();
    if (modem_ >= 0) close(modem_);
    unsetenv("NOTICOR_COM1");
  }

  void OpenPort() {
    ASSERT_EQ(PortOpen(1, 2400), 0);
    ASSERT_EQ(PortSetFormat(0, 8), 0);
  }

  // The caller types bytes.
  void ModemSends(const std::string& bytes) {
    ASSERT_EQ(write(modem_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Returns the next count bytes the caller receives, fewer if none come for 5
  // seconds, once the port has written what it holds.
  std::string ModemReceives(size_t count) {
    PortFlush();
    std::string got;
    char chunk[4096];
    while (got.size() < count) {
      pollfd ready{modem_, POLLIN, 0};
      if (poll(&ready, 1, 5000) <= 0) break;
      ssize_t n = read(modem_, chunk, std::min(sizeof chunk, count - got.size()));
      if (n <= 0) break;
      got.append(chunk, static_cast<size_t>(n));
    }
    return got;
  }

  // Takes every waiting byte through PortReadByte.
  static std::string ReadAll() {
    std::string taken;
    for (int byte; (byte = PortReadByte()) >= 0;) taken += static_cast<char>(byte);
    return taken;
  }

  static bool WakeReadable(int waitMillis) {
    pollfd ready{PortWakeFd(), POLLIN, 0};
    return poll(&ready, 1, waitMillis) == 1;
  }

  // Waits until the receive thread has seen the line hang up.
  static void AwaitHangUp() {
    EXPECT_FALSE(PortAwaitReceived(UINT64_MAX, seconds(10)));
    EXPECT_TRUE(PortCarrierLost());
  }

  termios DeviceSettings() {
    termios settings{};
    int fd = open(device_.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(tcgetattr(fd, &settings), 0);
    close(fd);
    return settings;
  }

  static std::string EveryByte(size_t length) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) bytes += static_cast<char>(i % 256);
    return bytes;
  }

  int modem_ = -1;
  std::string device_;
};

TEST_F(PortTest, Com1OpensTheNamedDeviceAndEveryBytePassesBothWaysUnchanged) {
  OpenPort();
  EXPECT_TRUE(PortIsOpen());
  EXPECT_FALSE(PortCarrierLost());
  // NUL, CR, LF, XON/XOFF, Ctrl-C and the high half: a raw line alters none.
  std::string all = EveryByte(256);
  PortSendText(all);
  PortSendByte(7);
  PortSendText("");
  EXPECT_EQ(ModemReceives(257), all + "\a");

  ModemSends(all);
  ASSERT_TRUE(PortAwaitReceived(256, seconds(10)));
  EXPECT_FALSE(PortRxEmpty());
  EXPECT_EQ(PortPeekByte(), 0);
  EXPECT_EQ(ReadAll(), all);
  EXPECT_TRUE(PortRxEmpty());
  EXPECT_EQ(PortPeekByte(), -1);
}

TEST_F(PortTest, LineSettingsFollowTheFormatAndTheHostsComeBackAtClosing) {
  termios host = DeviceSettings();
  ASSERT_NE(host.c_lflag & ICANON, 0u) << "a fresh pty starts canonical";
  OpenPort();
  termios set = DeviceSettings();
  EXPECT_EQ(cfgetospeed(&set), static_cast<speed_t>(B2400));
  EXPECT_EQ(set.c_cflag & (CSIZE | PARENB | HUPCL | CRTSCTS), static_cast<tcflag_t>(CS8)) << "no flow lines on a pty";
  EXPECT_EQ(set.c_lflag & (ICANON | ECHO), 0u);
  ASSERT_EQ(PortOpen(1, 38400), 0);
  ASSERT_EQ(PortSetFormat(0, 8), 0);
  set = DeviceSettings();
  EXPECT_EQ(cfgetospeed(&set), static_cast<speed_t>(B38400));

  PortClose();
  EXPECT_FALSE(PortIsOpen());
  termios back = DeviceSettings();
  EXPECT_EQ(back.c_lflag, host.c_lflag);
  EXPECT_EQ(back.c_cflag, host.c_cflag & ~static_cast<tcflag_t>(HUPCL));
}

// A host ending the door (SIGTERM at a node's shutdown) gets its port's settings back, as a Q does.
// Returns once process pid is blocked in the system call numbered call, or
// after ten seconds; its /proc entry names the call it is in.
void AwaitSystemCall(pid_t pid, long call) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const std::string entry = "/proc/" + std::to_string(pid) + "/syscall";
  while (std::chrono::steady_clock::now() < deadline) {
    long number = -1;
    if ((std::ifstream(entry) >> number) && number == call) return;
    std::this_thread::yield();
  }
}

TEST_F(PortTest, AnEndingSignalPutsTheHostsLineSettingsBack) {
  // Held open, so that the pty keeps its settings between the door's closing and the look at them.
  const int hostLine = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(hostLine, 0);
  termios host{};
  ASSERT_EQ(tcgetattr(hostLine, &host), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    // As the door runs with the caller on COM1: the ways out watched, no console.
    TerminalStartWithoutConsole();
    const char opened = PortOpen(1, 38400) == 0 && PortSetFormat(0, 8) == 0 ? 'y' : 'n';
    if (write(ready[1], &opened, 1) != 1) _exit(3);
    sigset_t none;
    sigemptyset(&none);
    for (;;) sigsuspend(&none);
  }
  close(ready[1]);
  char opened = 0;
  ASSERT_EQ(read(ready[0], &opened, 1), 1);
  close(ready[0]);
  EXPECT_EQ(opened, 'y');
  termios set{};
  ASSERT_EQ(tcgetattr(hostLine, &set), 0);
  EXPECT_NE(set.c_cflag, host.c_cflag) << "the port was not set up";
  // Once the door waits for it: a sanitizer's runtime holds a signal that comes
  // between its calls until the next, and the child's next is the wait itself.
  AwaitSystemCall(child, SYS_rt_sigsuspend);
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  termios back{};
  ASSERT_EQ(tcgetattr(hostLine, &back), 0);
  close(hostLine);
  EXPECT_EQ(back.c_lflag, host.c_lflag);
  EXPECT_EQ(back.c_iflag, host.c_iflag);
  EXPECT_EQ(back.c_oflag, host.c_oflag);
  EXPECT_EQ(back.c_cflag, host.c_cflag & ~static_cast<tcflag_t>(HUPCL));
}

TEST_F(PortTest, OpeningAndFormatAnswers) {
  // Ports other than 1 and 2, and devices that are missing or no terminal.
  for (int port : {0, 3, 4}) EXPECT_NE(PortOpen(port, 2400), 0) << port;
  EXPECT_EQ(PortSetFormat(0, 8), 1) << "no port open";
  setenv("NOTICOR_COM1", "/nonexistent/com1", 1);
  EXPECT_NE(PortOpen(1, 2400), 0);
  setenv("NOTICOR_COM1", "/dev/null", 1);
  EXPECT_NE(PortOpen(1, 2400), 0);
  EXPECT_FALSE(PortIsOpen());
  setenv("NOTICOR_COM2", device_.c_str(), 1);
  EXPECT_EQ(PortOpen(2, 2400), 0);
  unsetenv("NOTICOR_COM2");
  setenv("NOTICOR_COM1", device_.c_str(), 1);

  const struct {
    long speed;
    int parity, dataBits, answer;
  } cases[] = {
      // Some kernels' ptys take 8N1 only, so only that format is asked of the device here.
      {2400, 0, 8, 0}, {38400, 0, 8, 0}, {300, 0, 8, 0},  {57600, 0, 8, 2}, {14400, 0, 8, 2},
      {110, 0, 8, 2},  {2400, 2, 8, 2},  {2400, 0, 9, 2}, {2400, 0, 4, 2},  {57600, 3, 8, 2},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(PortOpen(1, c.speed), 0) << c.speed << ": the speed is checked by the format";
    EXPECT_EQ(PortSetFormat(c.parity, c.dataBits), c.answer) << c.speed << " " << c.parity << " " << c.dataBits;
  }
}

TEST_F(PortTest, ThirteenHundredBytesUnreadFillTheRingAndTheRestWaitsOnTheLine) {
  OpenPort();
  std::string sent;
  for (int i = 0; i < 1300; ++i) sent += static_cast<char>((i * 13) % 256);
  ModemSends(sent);
  ASSERT_TRUE(PortAwaitReceived(1199, seconds(10)));
  EXPECT_FALSE(PortAwaitReceived(1200, milliseconds(0))) << "nothing is taken from the line past a full ring";
  EXPECT_EQ(PortPeekByte(), static_cast<unsigned char>(sent[0]));
  std::string taken = ReadAll();
  while (taken.size() < sent.size() && WakeReadable(10000)) taken += ReadAll();
  EXPECT_TRUE(taken == sent) << "taken " << taken.size() << " of " << sent.size();
  EXPECT_EQ(PortReadByte(), -1);
}

TEST_F(PortTest, TheWakeDescriptorIsReadableOnlyWhileBytesWait) {
  EXPECT_EQ(PortWakeFd(), -1);
  EXPECT_EQ(PortArrivalFd(), -1);
  OpenPort();
  ASSERT_GE(PortWakeFd(), 0);
  EXPECT_EQ(PortArrivalFd(), PortDevice()) << "a key wait watches the line beside the wake";
  EXPECT_FALSE(WakeReadable(0));
  ModemSends("ab");
  ASSERT_TRUE(WakeReadable(10000));
  ASSERT_TRUE(PortAwaitReceived(2, seconds(10)));
  EXPECT_EQ(PortPeekByte(), 'a');
  EXPECT_TRUE(WakeReadable(0)) << "peeking takes nothing";
  EXPECT_EQ(PortReadByte(), 'a');
  EXPECT_TRUE(WakeReadable(0)) << "one byte still waits";
  EXPECT_EQ(PortReadByte(), 'b');
  EXPECT_FALSE(WakeReadable(0)) << "a key wait would spin";
  // Again, emptied by the check alone.
  ModemSends("c");
  ASSERT_TRUE(WakeReadable(10000));
  EXPECT_FALSE(PortRxEmpty());
  EXPECT_EQ(PortReadByte(), 'c');
  EXPECT_TRUE(PortRxEmpty());
  EXPECT_FALSE(WakeReadable(0));
}

TEST_F(PortTest, AHangUpIsSeenAtTheNextWatchAndEndsSendingAndReading) {
  // The line: a pty whose master closes, and a socket (a descriptor handed over) whose peer closes.
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pty");
    ResetPort();
    int peer = -1, line[2] = {-1, -1};
    if (socket) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
      PortUseDevice(line[0]);
      peer = line[1];
    } else {
      OpenPort();
      peer = modem_;
      modem_ = -1;
    }
    ASSERT_EQ(write(peer, "xyz", 3), 3);
    ASSERT_TRUE(PortAwaitReceived(3, seconds(10)));
    close(peer);
    AwaitHangUp();
    EXPECT_TRUE(WakeReadable(0)) << "the hang-up wakes the key wait";
    EXPECT_EQ(PortArrivalFd(), -1) << "a key wait watching the hung-up line would spin";
    // Neither the check nor the peek watches the carrier.
    EXPECT_FALSE(PortRxEmpty());
    EXPECT_EQ(PortPeekByte(), 'x');

    uint64_t writes = PortWriteCalls();
    PortSendText("");
    EXPECT_EQ(PortPeekByte(), -1) << "an empty text still watches the carrier, which drops what waits";
    PortSendText("more");
    PortSendByte('!');
    EXPECT_EQ(PortReadByte(), -1);
    EXPECT_TRUE(PortCarrierLost());
    EXPECT_EQ(PortWriteCalls(), writes) << "nothing is sent after the loss";
    EXPECT_TRUE(PortRxEmpty()) << "nothing more is read from a lost call";
    EXPECT_FALSE(WakeReadable(0));
    ResetPort();
    if (line[0] >= 0) close(line[0]);
  }
}

TEST_F(PortTest, AHangUpIsSeenAtOnceWhileAFullRingHoldsTheRestOnTheLine) {
  enum class Line { Pty, SocketPair, TcpEnd, TcpReset };
  const std::pair<Line, const char*> lines[] = {
      {Line::Pty, "a pty whose master closes"},
      {Line::SocketPair, "a socket whose peer closes"},
      {Line::TcpEnd, "a telnet connection that ends"},
      {Line::TcpReset, "a telnet connection reset"},
  };
  for (auto [kind, label] : lines) {
    SCOPED_TRACE(label);
    ResetPort();
    int peer = -1, doorEnd = -1;
    if (kind == Line::Pty) {
      OpenPort();
      peer = std::exchange(modem_, -1);
    } else if (kind == Line::SocketPair) {
      int line[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
      doorEnd = line[0];
      peer = line[1];
      PortUseDevice(doorEnd);
    } else {
      std::tie(doorEnd, peer) = TcpPair();
      ASSERT_EQ(PortUseConnection(doorEnd, HandedConnection::Telnet), 0);
    }
    const std::string pasted(3 * kReceiveRingSize, 'p');
    ASSERT_EQ(write(peer, pasted.data(), pasted.size()), static_cast<ssize_t>(pasted.size()));
    ASSERT_TRUE(PortAwaitReceived(kReceiveRingSize - 1, seconds(10)));
    ASSERT_FALSE(PortAwaitReceived(kReceiveRingSize, milliseconds(0))) << "the ring is full, the rest on the line";
    if (kind == Line::TcpReset) {
      linger now{1, 0};
      ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
    }
    close(peer);
    AwaitHangUp();
    EXPECT_TRUE(WakeReadable(0));
    EXPECT_EQ(PortReadByte(), -1) << "the first read finds the caller gone";
    EXPECT_EQ(PortPeekByte(), -1) << "and drops what the ring held";
    ResetPort();
    if (doorEnd >= 0) close(doorEnd);
  }
}

TEST_F(PortTest, ALostCarrierMakesSendsAndReadsDoNothing) {
  OpenPort();
  close(modem_);
  modem_ = -1;
  AwaitHangUp();
  uint64_t writes = PortWriteCalls();
  PortSendText("hello");
  PortSendByte('x');
  EXPECT_EQ(PortReadByte(), -1);
  EXPECT_EQ(PortWriteCalls(), writes);
  EXPECT_TRUE(PortCarrierLost());
  EXPECT_TRUE(PortIsOpen());
  PortClose();
  EXPECT_FALSE(PortCarrierLost());
}

TEST_F(PortTest, ALargeSendToASlowReaderArrivesWholeInFewWrites) {
  OpenPort();
  const std::string sent = EveryByte(512 * 1024 + 7);
  std::string arrived;
  std::thread reader([&] {
    // Small reads keep the device full most of the time.
    char chunk[97];
    while (arrived.size() < sent.size()) {
      pollfd ready{modem_, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) return;
      ssize_t n = read(modem_, chunk, sizeof chunk);
      if (n <= 0) return;
      arrived.append(chunk, static_cast<size_t>(n));
    }
  });
  PortSendText(sent);
  reader.join();
  EXPECT_FALSE(PortCarrierLost());
  EXPECT_TRUE(arrived == sent) << "arrived " << arrived.size() << " of " << sent.size();
  EXPECT_LT(PortWriteCalls(), sent.size() / 64) << "a write per byte or so";
}

TEST_F(PortTest, ASendThatMakesNoProgressCountsAsALostCarrier) {
  OpenPort();
  PortSetSendStallLimit(milliseconds(50));
  // Nobody reads the modem side, so the device fills and stays full.
  PortSendText(EveryByte(1024 * 1024));
  EXPECT_TRUE(PortCarrierLost());
  uint64_t writes = PortWriteCalls();
  PortSendByte('x');
  EXPECT_EQ(PortWriteCalls(), writes);
}

TEST_F(PortTest, AnAttachedDescriptorIsLeftAsItWas) {
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  int flags = fcntl(line[0], F_GETFL);
  PortUseDevice(line[0]);
  ASSERT_EQ(write(line[1], "hi", 2), 2);
  EXPECT_EQ(PortReadByte(), 'h') << "bytes already on the line count as received";
  EXPECT_EQ(PortReadByte(), 'i');
  PortSendText("ok");
  PortFlush();
  char back[2];
  ASSERT_EQ(read(line[1], back, 2), 2);
  EXPECT_EQ(std::string(back, 2), "ok");
  PortUseDevice(-1);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(fcntl(line[0], F_GETFL), flags) << "the port closes nothing and puts the flags back";
  EXPECT_EQ(write(line[0], "z", 1), 1);
  close(line[0]);
  close(line[1]);
}

// Returns what the caller's end holds now, without waiting.
std::string WaitingAt(int fd) {
  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;) got.append(chunk, static_cast<size_t>(n));
  return got;
}

TEST_F(PortTest, WhatIsSentWaitsInThePortUntilItIsFullOrTheDoorWaitsOrLetsGo) {
  // Three bytes short of the 128 KiB that fill the buffer the port keeps for a socket.
  const std::string screenful(128 * 1024 - 4, 'x');
  const struct {
    const char* label;
    void (*letGo)();
    const char* added;
  } cases[] = {
      {"a flush", [] { PortFlush(); }, ""},
      {"closing", [] { PortUseDevice(-1); }, ""},
      {"the buffer filled", [] { PortSendText("!"); }, "!"},
  };
  for (const auto& c : cases) {
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
    int size = 512 * 1024;
    setsockopt(line[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(line[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    PortUseDevice(line[0]);
    PortSendText("ab");
    PortSendByte('c');
    PortSendText(screenful);
    EXPECT_EQ(WaitingAt(line[1]), "") << c.label << ": nothing goes before it";
    c.letGo();
    // A socket pair hands a write over at once: no waiting needed.
    EXPECT_EQ(WaitingAt(line[1]), "abc" + screenful + c.added) << c.label;
    EXPECT_EQ(PortWriteCalls(), 1u) << c.label << ": all of it in one write";
    ResetPort();
    close(line[0]);
    close(line[1]);
  }
}

// Returns what arrives at fd within a short while, at least count bytes when
// they come, once the port has written what it holds.
std::string Arrives(int fd, size_t count) {
  PortFlush();
  std::string got;
  char chunk[256];
  while (got.size() < count) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) break;
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

TEST_F(PortTest, ATelnetConnectionIsFramedBothWaysAndAnsweredOnlyWhereAClientWaits) {
  auto [doorEnd, caller] = TcpPair();
  ASSERT_EQ(PortUseConnection(doorEnd, HandedConnection::Telnet), 0);
  EXPECT_EQ(PortDevice(), doorEnd);
  // Keys with commands among them: DO ECHO is agreed already, DO TTYPE is refused.
  const std::string typed =
      "a\xff\xfd\x01"
      "b\xff\xff\xff\xfd\x18\r\n"
      "c";
  ASSERT_EQ(write(caller, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_TRUE(PortAwaitReceived(typed.size(), seconds(10)));
  EXPECT_EQ(ReadAll(), "ab\xff\rc");
  EXPECT_EQ(Arrives(caller, 3), "\xff\xfc\x18") << "the reply went while the door only read";

  // A command alone wakes the key wait, which answers it and sleeps again.
  ASSERT_EQ(write(caller, "\xff\xfb\x1f", 3), 3);
  ASSERT_TRUE(PortAwaitReceived(typed.size() + 3, seconds(10)));
  EXPECT_TRUE(WakeReadable(0));
  EXPECT_TRUE(PortRxEmpty());
  EXPECT_FALSE(WakeReadable(0));
  EXPECT_EQ(Arrives(caller, 3), "\xff\xfe\x1f");

  // A reply owed when the door sends goes ahead of the text, never inside it.
  ASSERT_EQ(write(caller, "\xff\xfd\x05", 3), 3);
  ASSERT_TRUE(PortAwaitReceived(typed.size() + 6, seconds(10)));
  PortSendText("x\xffy");
  PortSendByte(0xff);
  EXPECT_EQ(Arrives(caller, 9),
            "\xff\xfc\x05"
            "x\xff\xffy\xff\xff");

  // The door lets the connection go without closing or shutting it.
  PortClose();
  EXPECT_FALSE(PortIsOpen());
  ASSERT_EQ(write(doorEnd, "!", 1), 1);
  EXPECT_EQ(Arrives(caller, 1), "!");
  close(doorEnd);
  close(caller);
}

// A UTF-8 caller on telnet: glyphs go as UTF-8, which never holds a 255 to
// double; typed characters, split anywhere, arrive as code page 437.
TEST_F(PortTest, AUtf8CallerGetsGlyphsAndTypesCodePage437) {
  auto [doorEnd, caller] = TcpPair();
  PortSetCharset(CallerCharset::Utf8);
  ASSERT_EQ(PortUseConnection(doorEnd, HandedConnection::Telnet), 0);
  PortSendText("\x1b[0;1;33m\xc9\xcd\xbb\xff\x10\r\n");
  PortSendByte(0xdb);
  const std::string sent = "\x1b[0;1;33m╔═╗\u00a0►\r\n█";
  EXPECT_EQ(Arrives(caller, sent.size()), sent);

  // "é" split between two reads, a telnet command inside "€", IAC IAC as the lone 255 it stands for.
  const std::string pieces[] = {"a\xc3", "\xa9\xe2\x82", "\xff\xfb\x1f\xac", "\xff\xff\r\n"};
  uint64_t total = 0;
  for (const std::string& piece : pieces) {
    ASSERT_EQ(write(caller, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    total += piece.size();
    ASSERT_TRUE(PortAwaitReceived(total, seconds(10)));
  }
  EXPECT_EQ(ReadAll(), "a\x82??\r");
  EXPECT_EQ(Arrives(caller, 3), "\xff\xfe\x1f");

  // The character set outlasts the connection; a reset brings code page 437 back.
  PortClose();
  ASSERT_EQ(PortUseConnection(doorEnd, HandedConnection::Telnet), 0);
  PortSendText("\xc4");
  EXPECT_EQ(Arrives(caller, 3), "─");
  ResetPort();
  ASSERT_EQ(PortUseConnection(doorEnd, HandedConnection::Telnet), 0);
  PortSendText("\xc4\xff");
  EXPECT_EQ(Arrives(caller, 3), "\xc4\xff\xff");
  PortClose();
  close(doorEnd);
  close(caller);
}

// A part character held while the ring is all but full keeps a place for the
// "?" it may yet give, so no typed byte is pushed out of the ring.
TEST_F(PortTest, APartUtf8CharacterNeverOverfillsTheRing) {
  PortSetCharset(CallerCharset::Utf8);
  OpenPort();
  const std::string first = std::string(kReceiveRingSize - 2, 'a') + "\xc3";
  ModemSends(first);
  ASSERT_TRUE(PortAwaitReceived(first.size(), seconds(10)));
  ModemSends("bc");
  EXPECT_FALSE(PortAwaitReceived(first.size() + 1, milliseconds(100)))
      << "no room for the broken character's \"?\" and b";
  std::string taken = ReadAll();
  while (taken.size() < first.size() + 2 && WakeReadable(10000)) taken += ReadAll();
  EXPECT_TRUE(taken == std::string(kReceiveRingSize - 2, 'a') + "?bc") << taken.size();
}

// A connection as a host hands it over: the door's end, blocking as the host
// left it, and the caller's end.
struct HandedLine {
  const char* what;
  int doorEnd;
  int callerEnd;
  bool telnet;
};

// Returns the descriptor's TCP_NODELAY, -1 for no TCP socket.
int NoDelayOf(int fd) {
  int value = 0;
  socklen_t size = sizeof value;
  return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0 ? value != 0 : -1;
}

// Every kind of descriptor a host shares with the door: its file status flags
// (O_NONBLOCK lives in the description the host holds too) and its socket
// options stay as the host set them while the door sends and reads, not only
// after it lets go, since a SIGKILL gives the door no chance to put them back.
TEST_F(PortTest, AHandedConnectionKeepsTheHostsFlagsAndOptionsWhileTheDoorDrivesIt) {
  std::vector<HandedLine> lines;
  for (int hostNoDelay : {0, 1}) {
    auto [doorEnd, caller] = TcpPair();
    ASSERT_EQ(setsockopt(doorEnd, IPPROTO_TCP, TCP_NODELAY, &hostNoDelay, sizeof hostNoDelay), 0);
    lines.push_back({hostNoDelay ? "telnet, host set TCP_NODELAY" : "telnet, Nagle on", doorEnd, caller, true});
  }
  // A pty's slave: the door reads and writes through a description of its own.
  {
    int slave = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    lines.push_back({"a pty's slave", slave, dup(modem_), false});
  }
  // A pty's master cannot be opened again (that would make a new pty): only what poll says is ready.
  {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    lines.push_back({"a pty's master", master, slave, false});
  }
  const std::string sent = EveryByte(300 * 1024);
  for (const HandedLine& line : lines) {
    SCOPED_TRACE(line.what);
    const int hostFlags = fcntl(line.doorEnd, F_GETFL);
    const int hostNoDelay = NoDelayOf(line.doorEnd);
    ASSERT_EQ(hostFlags & O_NONBLOCK, 0);
    if (line.telnet) {
      ASSERT_EQ(PortUseConnection(line.doorEnd, HandedConnection::Telnet), 0);
    } else {
      PortUseDevice(line.doorEnd);
    }
    // The telnet framing doubles each 255 on the wire.
    const size_t onTheWire =
        sent.size() + (line.telnet ? static_cast<size_t>(std::count(sent.begin(), sent.end(), '\xff')) : 0);
    std::string arrived;
    int flagsMeanwhile = -2, noDelayMeanwhile = -2;
    std::thread reader([&] {
      // Small, slow reads keep the line full, so the door waits on it mid-send.
      char chunk[1000];
      while (arrived.size() < onTheWire) {
        pollfd ready{line.callerEnd, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) return;
        ssize_t n = read(line.callerEnd, chunk, sizeof chunk);
        if (n <= 0) return;
        arrived.append(chunk, static_cast<size_t>(n));
        if (flagsMeanwhile == -2 && arrived.size() > onTheWire / 2) {
          flagsMeanwhile = fcntl(line.doorEnd, F_GETFL);
          noDelayMeanwhile = NoDelayOf(line.doorEnd);
        }
      }
    });
    PortSendText(sent);
    PortFlush();
    reader.join();
    if (line.telnet) {
      for (size_t at = 0; (at = arrived.find("\xff\xff", at)) != std::string::npos; ++at) arrived.erase(at, 1);
    }
    EXPECT_FALSE(PortCarrierLost());
    EXPECT_TRUE(arrived == sent) << "arrived " << arrived.size() << " of " << sent.size();
    EXPECT_EQ(flagsMeanwhile, hostFlags) << "the host's description went non-blocking during the call";
    EXPECT_EQ(noDelayMeanwhile, hostNoDelay);

    ASSERT_EQ(write(line.callerEnd, "hi", 2), 2);
    ASSERT_TRUE(PortAwaitReceived(2, seconds(10)));
    EXPECT_EQ(ReadAll(), "hi");
    PortClose();
    EXPECT_EQ(fcntl(line.doorEnd, F_GETFL), hostFlags);
    EXPECT_EQ(NoDelayOf(line.doorEnd), hostNoDelay);
    ASSERT_EQ(write(line.doorEnd, "!", 1), 1) << "the door closed the host's descriptor";
    close(line.doorEnd);
    close(line.callerEnd);
  }
}

// A display on a socket whose host left Nagle on pushes what Nagle holds back
// by turning TCP_NODELAY on and straight off again: every byte arrives, the
// prompt after it too, and the host finds its setting as it left it once the
// door's calls are back (mid-call looks are the test above's).
TEST_F(PortTest, ADisplayOnANagleSocketLeavesTheHostsSettingAsItWas) {
  auto [doorEnd, caller] = TcpPair();
  ASSERT_EQ(NoDelayOf(doorEnd), 0);
  ASSERT_EQ(PortUseConnection(doorEnd, HandedConnection::Telnet), 0);
  std::string shown;
  for (int row = 0; shown.size() < 200 * 1024; ++row) shown += "row " + std::to_string(row) + " of the display\r\n";
  const std::string prompt = "(C)ontinue?";
  std::string arrived;
  std::thread reader([&, callerEnd = caller] {
    char chunk[4096];
    while (arrived.size() < shown.size() + prompt.size()) {
      pollfd ready{callerEnd, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) return;
      const ssize_t n = read(callerEnd, chunk, sizeof chunk);
      if (n <= 0) return;
      arrived.append(chunk, static_cast<size_t>(n));
    }
  });
  PortKeepQueueShort(true);
  // Row by row, as a display sends.
  for (size_t at = 0; at < shown.size();) {
    const size_t end = shown.find('\n', at) + 1;
    PortSendText(std::string_view(shown).substr(at, end - at));
    at = end;
  }
  PortKeepQueueShort(false);
  PortSendText(prompt);
  PortFlush();
  EXPECT_EQ(NoDelayOf(doorEnd), 0);
  reader.join();
  EXPECT_TRUE(arrived == shown + prompt) << "arrived " << arrived.size() << " of " << shown.size() + prompt.size();
  PortClose();
  EXPECT_EQ(NoDelayOf(doorEnd), 0);
  close(doorEnd);
  close(caller);
}

TEST_F(PortTest, AResetOrAnEndOfTheTelnetConnectionIsALostCarrier) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "end of file");
    ResetPort();
    auto [doorEnd, caller] = TcpPair();
    ASSERT_EQ(PortUseConnection(doorEnd, HandedConnection::Telnet), 0);
    if (reset) {
      linger now{1, 0};
      ASSERT_EQ(setsockopt(caller, SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
    }
    close(caller);
    AwaitHangUp();
    const uint64_t writes = PortWriteCalls();
    PortSendText("gone?");
    PortFlush();
    EXPECT_EQ(PortWriteCalls(), writes) << "nothing goes to a lost call";
    ResetPort();
    close(doorEnd);
  }
}

TEST_F(PortTest, AHandedConnectionMustBeOpenAndOfTheKindNamed) {
  int pipeEnds[2], pair[2], datagrams[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
  int slave = open(device_.c_str(), O_RDWR | O_NOCTTY);
  int readOnlySlave = open(device_.c_str(), O_RDONLY | O_NOCTTY);
  int closed = dup(pair[0]);
  close(closed);
  const struct {
    const char* what;
    int fd;
    HandedConnection kind;
    int answer;
  } cases[] = {
      {"a stream socket for telnet", pair[0], HandedConnection::Telnet, 0},
      {"a terminal for serial", slave, HandedConnection::Serial, 0},
      {"a closed descriptor", closed, HandedConnection::Telnet, 1},
      {"a negative one", -1, HandedConnection::Serial, 1},
      {"a pipe for telnet", pipeEnds[0], HandedConnection::Telnet, 1},
      {"a datagram socket for telnet", datagrams[0], HandedConnection::Telnet, 1},
      {"a terminal for telnet", slave, HandedConnection::Telnet, 1},
      {"a socket for serial", pair[0], HandedConnection::Serial, 1},
      {"a read-only terminal", readOnlySlave, HandedConnection::Serial, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PortUseConnection(c.fd, c.kind), c.answer) << c.what;
    EXPECT_EQ(PortIsOpen(), c.answer == 0) << c.what;
    PortClose();
  }
  for (int fd : {pipeEnds[0], pipeEnds[1], pair[0], pair[1], datagrams[0], datagrams[1], slave, readOnlySlave})
    close(fd);
}

// A caller ends a display while the line is full and says nothing of what it
// queues (a pty's far end reading nothing): the key ends the door's wait for
// the device, and of what the port still holds only what finishes the escape
// sequence the written bytes left open goes out, then what follows the display.
TEST_F(PortTest, ADisplayEndedWhileTheLineIsFullSendsOnlyWhatFinishesItsLastSequence) {
  const int line = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(line, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(line, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(line, TCSANOW, &raw), 0);
  ASSERT_EQ(PortUseConnection(line, HandedConnection::Serial), 0);
  // A write that waited for the device would give the line up as gone.
  PortSetSendStallLimit(milliseconds(500));
  PortKeepQueueShort(true);
  ModemSends("\x18");
  ASSERT_TRUE(PortAwaitReceived(1, seconds(10)));
  // Rows as a display hands them over, each looked at for the key after it, until the port keeps one back.
  std::string shown;
  size_t dropped = 0;
  for (int row = 0; dropped == 0 && !PortCarrierLost() && shown.size() < 4 * 1024 * 1024; ++row) {
    const std::string text = "\x1b[0;1;" + std::to_string(30 + row % 8) + ";4" + std::to_string(row % 8) + "mrow " +
                             std::to_string(row) + " of the display\r\n";
    shown += text;
    PortSendText(text);
    dropped = PortDropHeldOutput();
  }
  ASSERT_FALSE(PortCarrierLost()) << "the write waited for the full line instead of leaving for the key";
  ASSERT_GT(dropped, 0u);
  PortKeepQueueShort(false);
  std::string arrived;
  std::thread caller([&] {
    char chunk[4096];
    while (arrived.find('\x01') == std::string::npos) {
      pollfd ready{modem_, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) return;
      const ssize_t n = read(modem_, chunk, sizeof chunk);
      if (n <= 0) return;
      arrived.append(chunk, static_cast<size_t>(n));
    }
  });
  PortSendText("\x01");
  PortFlush();
  caller.join();
  const std::string expected = shown.substr(0, shown.size() - dropped) + "\x01";
  EXPECT_TRUE(arrived == expected) << "arrived " << arrived.size() << " bytes, expected " << expected.size();
  const std::string_view beforeMark(expected.data(), expected.size() - 1);
  const size_t lastSequence = beforeMark.rfind('\x1b');
  EXPECT_NE(beforeMark.find('m', lastSequence), std::string_view::npos) << "the last sequence was left open";
  PortClose();
  close(line);
}

TEST_F(PortTest, AHangUpWithNothingWaitingWakesTheKeyWaitOnceAndIsReported) {
  auto [doorEnd, caller] = TcpPair();
  ASSERT_EQ(PortUseConnection(doorEnd, HandedConnection::Telnet), 0);
  EXPECT_TRUE(PortRxEmpty());
  close(caller);
  AwaitHangUp();
  EXPECT_TRUE(WakeReadable(0)) << "the hang-up wakes the key wait";
  EXPECT_TRUE(PortRxEmpty()) << "only bytes count";
  EXPECT_TRUE(PortCarrierLost()) << "the wait asks, and ends the call";
  EXPECT_EQ(PortReadByte(), -1);
  EXPECT_FALSE(WakeReadable(0)) << "once looked at, nothing wakes the wait: no spinning";
  ResetPort();
  close(doorEnd);
}

}  // namespace

// Connects the port back to a host listening on loopback, its receive buffer
// receiveBuffer bytes when given (as small as it goes for 1); returns {the host's listener, its end}.
std::pair<int, int> ConnectedBackHost(int receiveBuffer = 0) {
  sockaddr_in address{};
  const int listener = LoopbackListener(address);
  // Set before the connection is made, so the window it offers is that small from the start.
  if (receiveBuffer > 0) setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (PortConnect("127.0.0.1:" + std::to_string(ntohs(address.sin_port))) != 0) return {listener, -1};
  return {listener, accept(listener, nullptr, nullptr)};
}

// A caller ends a display on a line too slow for what the port holds: the
// caller gets what was written and, of the rest, only what finishes the escape
// sequence the written bytes left open, then what follows the display.
TEST_F(PortTest, ADisplayEndedOnASlowLineSendsOnlyWhatFinishesItsLastSequence) {
  const struct {
    const char* what;
    std::string written, held, arrives;
  } cases[] = {
      {"written to a row's end", "\x1b[1;31mrow 1\r\n", "\x1b[1;32mrow 2 of the display\r\n", ""},
      {"written into a sequence", "\x1b[1;31mrow 1\r\n\x1b[1;3", "2mrow 2 of the display\r\n", "2m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPort();
    // The caller's buffer as small as it goes, and nothing read from it: what
    // the door writes before the display stays in its kernel, unsent.
    const auto [listener, host] = ConnectedBackHost(1);
    ASSERT_GE(host, 0);
    std::string before;
    while (before.size() < 8 * 1024) before += "\x1b[0mearlier output\r\n";
    PortSendText(before + c.written);
    PortFlush();
    PortKeepQueueShort(true);
    // The caller's Ctrl-X waits as the display hands over its next row.
    ASSERT_EQ(write(host, "\x18", 1), 1);
    ASSERT_TRUE(PortAwaitReceived(1, seconds(10)));
    PortSendText(c.held);
    EXPECT_EQ(PortHeldBytes(), c.held.size()) << "the slow line should have kept the row back";
    EXPECT_EQ(PortDropHeldOutput(), c.held.size() - c.arrives.size());
    PortKeepQueueShort(false);
    PortSendText("\x01");
    PortFlush();
    // The door's end closed, nothing more can come: the caller reads to the end.
    PortClose();
    const std::string expected = before + c.written + c.arrives + "\x01";
    EXPECT_EQ(Arrives(host, expected.size() + 1), expected);
    close(host);
    close(listener);
  }
}

// The host listens; the door connects back to it and owns the connection it made.
TEST_F(PortTest, AConnectionBackToTheHostPassesBytesAsTheyAreAndIsClosedAtTheEnd) {
  sockaddr_in address{};
  int listener = LoopbackListener(address);
  const std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  ASSERT_EQ(PortConnect(where), 0);
  int host = accept(listener, nullptr, nullptr);
  ASSERT_GE(host, 0);
  // The host relays bytes as they are: a 255 is neither doubled nor taken as a command.
  const std::string typed =
      "a\xff\xfd\x01"
      "b\r\n";
  ASSERT_EQ(write(host, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_TRUE(PortAwaitReceived(typed.size(), seconds(10)));
  EXPECT_EQ(ReadAll(), typed);
  PortSendText("x\xffy");
  EXPECT_EQ(Arrives(host, 3), "x\xffy");
  PortClose();
  char end;
  EXPECT_EQ(read(host, &end, 1), 0) << "the door's own connection ends with it";
  close(host);

  // No one listening there any more.
  close(listener);
  EXPECT_EQ(PortConnect(where), 1);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(PortConnect("no-such-host.invalid:23"), 1);
}
