#include "door/port/port.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "door/console/console_reset.h"
#include "door/console/terminal.h"
#include "door/port/flight_window.h"
#include "door/port/held_cut.h"
#include "door/port/receive_ring.h"
#include "door/port/serial_line.h"
#include "door/port/telnet.h"
#include "door/system/quiet_thread.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kSendStallLimit{60000};
// What the port holds before it writes: a screen or more in one system call.
constexpr size_t kSendBufferBytes = 16 * 1024;
// A socket takes far more at once, and its own buffer, not ours, is what keeps
// the caller's keys waiting during a long display.
constexpr size_t kSocketSendBufferBytes = 128 * 1024;
// On a line with modem lines at most a tenth of a second of its speed is held,
// so that the door still sees the caller's keys between lines of a long display.
constexpr size_t kLeastLineBuffer = 64;
// A receive thread held back by a full ring reads again once the door has taken
// it down to this, so a long paste costs a read per few hundred bytes, not per byte.
constexpr size_t kRefillAtOrBelow = kReceiveRingSize / 2;
// A terminal shared with the host, written with no O_NONBLOCK of our own, takes
// at most this after poll said it is writable: a tty polls writable only while
// it holds fewer than 256 bytes, and a pipe takes PIPE_BUF whole.
constexpr size_t kSharedTtyWriteBytes = 256;
// A queue that shrinks by nothing for this long belongs to a reader that
// stopped, not to a slow line (whose window may open a segment at a time).
constexpr std::chrono::milliseconds kStalledAfter{10000};
// The least held in flight: a few dozen bytes, a tenth of a second at 2400 bps.
constexpr size_t kLeastInFlight = 32;
// The most a fast line may hold in flight, the kernel's queue with the port's
// buffer: a millisecond of loopback, so a display there waits for the reader
// seldom, while the kernel's own send buffer still bounds what it takes.
constexpr size_t kMostInFlight = 1024 * 1024;
// The shortest wait for a line to drain: a fast reader takes a piece in
// microseconds, and a wait far below this would be spinning.
constexpr std::chrono::nanoseconds kLeastWait{20000};
// A display's pieces are held no more than this where the kernel does not say
// what it queues (a pty), so that an abort leaves little behind.
constexpr size_t kDisplayBufferBytes = 4 * 1024;

// How the port reads and writes its device without ever blocking the door.
enum class Transfer {
  Socket,       // recv and send with MSG_DONTWAIT: the shared description is left alone
  NonBlocking,  // a description of the port's own, opened O_NONBLOCK
  Gated,        // the host's blocking description: only what poll said is ready
};

// Where the kernel says how much it holds unsent.
enum class QueueReport { None, Tty, Socket, Pipe };

struct PortState {
  // The device and what kind it is; fixed while it is open.
  int fd = -1;
  int writeFd = -1;                           // where the caller's bytes go: fd, or standard output of a pipe pair
  int io = -1;                                // what reads go through: fd, or privateIo
  int privateIo = -1;                         // a description of the port's own on the host's device, closed at closing
  int writeIo = -1;                           // what writes go through: io, writeFd or privateWriteIo
  int privateWriteIo = -1;                    // the same for a write descriptor of its own
  Transfer transfer = Transfer::NonBlocking;  // how reads go
  Transfer writeTransfer = Transfer::NonBlocking;  // how writes go
  QueueReport queueReport = QueueReport::None;
  size_t gatedWriteBytes = PIPE_BUF;  // the most one write takes on a Gated device
  size_t segmentBytes = 0;            // TCP's segment size toward the caller; 0 on other devices
  bool nagleHolds = false;            // TCP with Nagle on, as the host left it: a display's last piece may wait
  bool ownsDevice = false;            // opened by PortOpen or PortConnect, so closed by PortClose
  bool settingsTaken = false;         // the device was set raw: original is put back at closing
  bool readable = false;              // a write-only descriptor gets no receive thread
  bool isSocket = false;
  bool modemLines = false;  // TIOCMGET works: carrier is TIOCM_CD
  bool telnet = false;      // telnet framing both ways
  long speed = 0;
  termios original{};  // as the host left it, put back at closing
  int wakeFd = -1;     // readable while bytes wait or a hang-up is unseen
  int goneFd = -1;     // readable once the line has hung up, until closing
  int stopFd = -1;     // tells the receive thread to end
  int roomFd = -1;     // tells a receive thread held back by a full ring that the door has made room
  std::thread receiver;

  // Shared with the receive thread, under lock.
  std::mutex lock;
  std::condition_variable arrived;
  ReceiveRing ring;
  bool wakeRaised = false;
  bool awaitingRoom = false;  // the receive thread waits for the door to take bytes
  uint64_t received = 0;
  std::atomic<bool> hungUp{false};
  TelnetDecoder decoder;
  CallerCharset charset = CallerCharset::Cp437;  // changed by the door's thread only
  Utf8Decoder typed;                             // a UTF-8 caller's character split across reads
  std::string answers;                           // replies owed to the client, sent by the door's own thread
  // What the ring and the replies hold, readable without the lock, so that a
  // look between the pieces of a display costs no lock when nothing waits.
  std::atomic<bool> bytesWaiting{false};
  std::atomic<bool> answersOwed{false};

  // The door's own thread only.
  bool lineGone = false;  // a send failed or stalled, or the carrier dropped
  std::chrono::milliseconds stallLimit = kSendStallLimit;
  uint64_t writeCalls = 0;
  std::string translated;    // a send in the caller's character set, before it joins pending
  std::string pending;       // what the door sent that has yet to go out, 255s doubled, replies between sends
  std::string writtenTail;   // the last bytes the line took, for where held bytes may be dropped
  bool heldForLine = false;  // what is held waited for a slow line when the caller's bytes came
  size_t pendingLimit = kSendBufferBytes;
  std::atomic<size_t> heldBytes{0};  // pending's size, for a look from another thread
  // Keeping what is in flight short while a display runs.
  bool keepQueueShort = false;
  bool queueStalled = false;  // the reader took nothing for a while: this display is not held back
  uint64_t written = 0;       // bytes the device took since opening
  SteadyClock::time_point spanStart{};
  uint64_t deliveredAtSpanStart = 0;
  FlightWindow inFlight{kLeastInFlight, 0};  // as last adapted
  bool waitedInSpan = false;                 // the door waited for the line in the current span
  bool spanAfterPause = false;               // the door waited for the caller: the next look starts a span
  bool displayWrote = false;                 // a display wrote since the last flush: what follows it is pushed
};

PortState state;

// Brings the lock-free marks up to date; called after every change of the ring or the replies.
void NoteWaitingLocked() {
  state.bytesWaiting.store(!RingEmpty(state.ring), std::memory_order_release);
  state.answersOwed.store(!state.answers.empty(), std::memory_order_release);
}

void RaiseWakeLocked() {
  if (state.wakeRaised) return;
  uint64_t one = 1;
  if (write(state.wakeFd, &one, sizeof one) == sizeof one) state.wakeRaised = true;
}

// Leaves the wake descriptor readable only while something is worth waking for.
void SettleWakeLocked() {
  if (!state.wakeRaised || !RingEmpty(state.ring) || !state.answers.empty()) return;
  uint64_t count;
  if (read(state.wakeFd, &count, sizeof count) == sizeof count || errno == EAGAIN) state.wakeRaised = false;
}

void MarkHungUpLocked() {
  if (!state.hungUp) {
    uint64_t one = 1;
    if (write(state.goneFd, &one, sizeof one) != sizeof one) {
      // An eventfd write fails only at its counter's limit, when it is readable anyway.
    }
  }
  state.hungUp = true;
  RaiseWakeLocked();
  state.arrived.notify_all();
}

// Returns how many bytes may be read now: a UTF-8 character broken off at the
// next byte gives one "?" more than that byte, so a held part keeps a place for it.
size_t ReadRoomLocked() {
  const size_t room = RingRoom(state.ring);
  return Utf8DecoderHolds(state.typed) && room > 0 ? room - 1 : room;
}

// Puts what the caller sent into the ring, in code page 437.
void PutReceivedLocked(const unsigned char* bytes, size_t length) {
  if (state.charset == CallerCharset::Cp437) {
    for (size_t i = 0; i < length; ++i) RingPut(state.ring, bytes[i]);
    return;
  }
  std::string typed;
  for (size_t i = 0; i < length; ++i) DecodeCallerUtf8Byte(state.typed, bytes[i], typed);
  for (char byte : typed) RingPut(state.ring, static_cast<unsigned char>(byte));
}

// Returns true when the device has bytes to read now (or a hang-up to report).
bool ReadableNow() {
  pollfd ready{state.io, POLLIN, 0};
  return poll(&ready, 1, 0) == 1;
}

// Reads what the device holds without ever blocking: -1 with EAGAIN when nothing waits.
ssize_t ReadSome(unsigned char* bytes, size_t most) {
  switch (state.transfer) {
    case Transfer::Socket:
      return recv(state.io, bytes, most, MSG_DONTWAIT);
    case Transfer::Gated:
      // Asked under the lock, so nobody else in the door takes the bytes between the look and the read.
      if (!ReadableNow()) {
        errno = EAGAIN;
        return -1;
      }
      break;
    case Transfer::NonBlocking:
      break;
  }
  return read(state.io, bytes, most);
}

// Moves what the device holds into the ring, no more than the ring has room
// for, without waiting; false once the line has hung up. pollSaysGone: the last
// poll reported a hang-up or error. The rest stays in the device, which holds it.
bool PullLocked(bool pollSaysGone) {
  // A full ring takes nothing: a read of no bytes would look like the end of the line.
  if (ReadRoomLocked() == 0) return true;
  unsigned char chunk[4096];
  // Telnet and UTF-8 decoding never make more bytes than they are given, so the room holds them.
  ssize_t got = ReadSome(chunk, std::min(sizeof chunk, ReadRoomLocked()));
  if (got > 0) {
    state.received += static_cast<uint64_t>(got);
    if (state.telnet) {
      std::string data;
      for (ssize_t i = 0; i < got; ++i) DecodeTelnetByte(state.decoder, chunk[i], data, state.answers);
      PutReceivedLocked(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    } else {
      PutReceivedLocked(chunk, static_cast<size_t>(got));
    }
    NoteWaitingLocked();
    // The door's thread sends the replies, so they never land inside one of its sends.
    if (!RingEmpty(state.ring) || !state.answers.empty()) RaiseWakeLocked();
    state.arrived.notify_all();
    return true;
  }
  bool nothingYet = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  if (nothingYet && !pollSaysGone) return true;
  // End of file, EIO from a pty whose other side closed, or a line that
  // reports a hang-up yet holds nothing to read.
  MarkHungUpLocked();
  return false;
}

// Wakes a receive thread held back by a full ring once the door has taken enough.
void NoteRoomLocked() {
  if (!state.awaitingRoom || RingCount(state.ring) > kRefillAtOrBelow) return;
  uint64_t one = 1;
  if (write(state.roomFd, &one, sizeof one) == sizeof one) state.awaitingRoom = false;
}

void ReceiveLoop() {
  for (;;) {
    bool room;
    {
      std::lock_guard<std::mutex> guard(state.lock);
      room = ReadRoomLocked() > 0;
      state.awaitingRoom = !room;
    }
    // A full ring asks for no bytes: they wait in the device (on a line with
    // RTS/CTS the sender is stopped), while a hang-up is still reported at once.
    pollfd watch[3] = {{state.io, static_cast<short>(room ? POLLIN : POLLRDHUP), 0},
                       {state.stopFd, POLLIN, 0},
                       {state.roomFd, POLLIN, 0}};
    if (poll(watch, 3, -1) < 0) {
      if (errno == EINTR) continue;
      std::lock_guard<std::mutex> guard(state.lock);
      MarkHungUpLocked();
      return;
    }
    if (watch[1].revents) return;
    if (watch[2].revents) {
      uint64_t count;
      if (read(state.roomFd, &count, sizeof count) != sizeof count) {
        // Already taken: an eventfd read fails only when its count is 0.
      }
    }
    short seen = watch[0].revents;
    if (!seen) continue;
    std::lock_guard<std::mutex> guard(state.lock);
    bool gone = (seen & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
    // A full ring reads no further, so a hang-up cannot wait to be read as the line's end.
    if ((seen & POLLNVAL) || (gone && ReadRoomLocked() == 0)) {
      MarkHungUpLocked();
      return;
    }
    if (!PullLocked(gone)) return;
  }
}

// Starts the receive thread, which takes no signal. Without one (none to be
// had) keys are still read where the door waits for them.
void StartReceiving() {
  if (state.readable) state.receiver = StartQuietThread(ReceiveLoop);
}

// Opens a description of its own on the device behind fd (a terminal or a
// pipe) with O_NONBLOCK, so the door never blocks on it and the host's
// description keeps its flags; -1 where that is not sound: a socket (which
// cannot be opened again), a pty master (opening it again makes a new pty), a
// device opened exclusively or not reachable through /proc.
int OpenPrivateDescription(int fd, int flags, const struct stat& about) {
  int ptyNumber = 0;
  bool terminal = isatty(fd) && ioctl(fd, TIOCGPTN, &ptyNumber) != 0;
  if (!terminal && !S_ISFIFO(about.st_mode)) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  int own = open(path.c_str(), (flags & O_ACCMODE) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat opened {};
  bool same = fstat(own, &opened) == 0 && opened.st_dev == about.st_dev && opened.st_ino == about.st_ino &&
              opened.st_rdev == about.st_rdev;
  if (same) return own;
  close(own);
  return -1;
}

// Returns true for the slave side of a Unix 98 pty (majors 136-143).
bool IsPtySlave(const struct stat& about) {
  return S_ISCHR(about.st_mode) && major(about.st_rdev) >= 136 && major(about.st_rdev) <= 143;
}

// Returns how the port goes through fd (see Transfer), and sets io to what it
// goes through: fd itself, or a description of the port's own (also privateIo).
Transfer TransferFor(int fd, int flags, bool owns, int& io, int& privateIo) {
  struct stat about {};
  const bool known = fstat(fd, &about) == 0;
  io = fd;
  privateIo = -1;
  if (known && S_ISSOCK(about.st_mode)) return Transfer::Socket;
  // Opened by the port itself, or handed over non-blocking already.
  if (owns || (flags >= 0 && (flags & O_NONBLOCK))) return Transfer::NonBlocking;
  if (known && (privateIo = OpenPrivateDescription(fd, flags, about)) >= 0) {
    io = privateIo;
    return Transfer::NonBlocking;
  }
  return Transfer::Gated;
}

// Chooses how the port reads fd and writes writeFd (see Transfer) and where it
// learns what the kernel queues of what it sent.
void ChooseTransfer(int fd, int writeFd, int flags, bool owns) {
  state.transfer = TransferFor(fd, flags, owns, state.io, state.privateIo);
  if (writeFd == fd) {
    state.writeTransfer = state.transfer;
    state.writeIo = state.io;
    state.privateWriteIo = -1;
  } else {
    state.writeTransfer = TransferFor(writeFd, fcntl(writeFd, F_GETFL), owns, state.writeIo, state.privateWriteIo);
  }
  struct stat about {};
  const bool known = fstat(writeFd, &about) == 0;
  state.isSocket = known && S_ISSOCK(about.st_mode);
  state.gatedWriteBytes = isatty(writeFd) ? kSharedTtyWriteBytes : PIPE_BUF;
  int queued = 0;
  state.segmentBytes = 0;
  state.nagleHolds = false;
  if (state.isSocket) {
    // Only TCP says how much is unsent, and only its full queue counts bytes:
    // a local socket's counts the kernel's bookkeeping too, several times the data.
    state.queueReport = ioctl(writeFd, SIOCOUTQNSD, &queued) == 0 ? QueueReport::Socket : QueueReport::None;
    int segment = 0, noDelay = 1;
    socklen_t size = sizeof segment;
    if (state.queueReport == QueueReport::Socket &&
        getsockopt(writeFd, IPPROTO_TCP, TCP_MAXSEG, &segment, &size) == 0 && segment > 0)
      state.segmentBytes = static_cast<size_t>(segment);
    size = sizeof noDelay;
    state.nagleHolds = state.queueReport == QueueReport::Socket &&
                       getsockopt(writeFd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size) == 0 && noDelay == 0;
  } else if (isatty(writeFd) && !IsPtySlave(about)) {
    // A pty queues what it is given at the other side, where TIOCOUTQ does not look.
    state.queueReport = QueueReport::Tty;
  } else if (known && S_ISFIFO(about.st_mode)) {
    state.queueReport = QueueReport::Pipe;
  } else {
    state.queueReport = QueueReport::None;
  }
}

// Takes fd as the port's device, writing to writeFd, changing nothing of a
// descriptor it does not own; false (nothing attached) when the wake or stop
// descriptors cannot be had.
bool Attach(int fd, int writeFd, bool owns, bool telnet) {
  state.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  state.goneFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  state.stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  state.roomFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state.wakeFd < 0 || state.goneFd < 0 || state.stopFd < 0 || state.roomFd < 0) {
    for (int made : {state.wakeFd, state.goneFd, state.stopFd, state.roomFd})
      if (made >= 0) close(made);
    state.wakeFd = state.goneFd = state.stopFd = state.roomFd = -1;
    return false;
  }
  state.fd = fd;
  state.writeFd = writeFd;
  state.ownsDevice = owns;
  int flags = fcntl(fd, F_GETFL);
  state.readable = flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
  ChooseTransfer(fd, writeFd, flags, owns);
  // TCP_NODELAY stays as the host has it: an option the door left set would
  // outlive a SIGKILL. A display pushes what Nagle holds back instead.
  termios settings{};
  int lines = 0;
  state.modemLines = tcgetattr(fd, &settings) == 0 && ioctl(fd, TIOCMGET, &lines) == 0;
  state.pending.clear();
  state.pendingLimit = state.isSocket ? kSocketSendBufferBytes : kSendBufferBytes;
  RingClear(state.ring);
  state.telnet = telnet;
  state.decoder = TelnetDecoder{};
  state.typed = Utf8Decoder{};
  state.answers.clear();
  NoteWaitingLocked();
  state.wakeRaised = false;
  state.awaitingRoom = false;
  state.received = 0;
  state.hungUp = false;
  state.lineGone = false;
  state.writeCalls = 0;
  state.written = 0;
  state.writtenTail.clear();
  state.heldForLine = false;
  state.keepQueueShort = false;
  state.displayWrote = false;
  state.inFlight = {kLeastInFlight, 0};
  StartReceiving();
  return true;
}

// True while the caller is there; a lost carrier is remembered for the call.
bool CarrierPresent() {
  if (state.lineGone) return false;
  if (state.hungUp) {
    state.lineGone = true;
  } else if (state.modemLines) {
    int lines = 0;
    if (ioctl(state.fd, TIOCMGET, &lines) == 0 && !(lines & TIOCM_CD)) state.lineGone = true;
  }
  return !state.lineGone;
}

// The carrier watch: true when the caller is there. Otherwise the waiting bytes
// are dropped: nothing more is read from a lost call.
bool WatchCarrier() {
  if (CarrierPresent()) return true;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    RingClear(state.ring);
    NoteWaitingLocked();
    SettleWakeLocked();
  }
  // What is held can reach nobody now.
  state.pending.clear();
  return false;
}

// Returns the milliseconds left until deadline, at least 0.
int MillisUntil(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left < 0 ? 0 : left > 60000 ? 60000 : static_cast<int>(left);
}

ssize_t WriteSome(const char* bytes, size_t length) {
  ++state.writeCalls;
  ssize_t written;
  switch (state.writeTransfer) {
    case Transfer::Socket:
      // A socket whose other side closed must not raise SIGPIPE.
      written = send(state.writeIo, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
      break;
    case Transfer::Gated: {
      pollfd ready{state.writeIo, POLLOUT, 0};
      if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT)) {
        errno = (ready.revents & (POLLERR | POLLHUP)) ? EIO : EAGAIN;
        return -1;
      }
      written = write(state.writeIo, bytes, std::min(length, state.gatedWriteBytes));
      break;
    }
    case Transfer::NonBlocking:
    default:
      written = write(state.writeIo, bytes, length);
      break;
  }
  if (written > 0) {
    state.written += static_cast<uint64_t>(written);
    // Only the last few bytes written say where a cut of what is held may fall.
    const auto took = static_cast<size_t>(written), last = std::min(took, kHeldCutLookBack);
    state.writtenTail.append(bytes + took - last, last);
    if (state.writtenTail.size() > kHeldCutLookBack)
      state.writtenTail.erase(0, state.writtenTail.size() - kHeldCutLookBack);
  }
  return written;
}

// Returns whether the caller's bytes wait for the door to look at them.
bool CallerBytesWait() { return state.bytesWaiting.load(std::memory_order_acquire); }

// Returns whether a display's wait for the line may leave what is held for the
// caller's key: not once the port holds its whole buffer.
bool MayLeaveForKeys() { return state.pending.size() < state.pendingLimit; }

// A wait's watch of the wake, which rises with the caller's bytes; telnet
// replies alone raise it too, and they need no look from the door.
class KeyWatch {
 public:
  explicit KeyWatch(bool on) : on_(on) {}
  // Returns whether the next wait watches the wake.
  bool Now() const { return on_ && !state.answersOwed.load(std::memory_order_acquire); }
  // After a wait that watched it: a wake that stays up with nothing waiting is
  // watched no more, so the wait never spins.
  void Saw(const pollfd& wake) {
    if (wake.revents && !CallerBytesWait()) on_ = false;
  }

 private:
  bool on_;
};

// What a write does while the device is full.
enum class WhileFull {
  Wait,          // waits until it takes the rest
  LeaveForKeys,  // a display's: leaves the rest unwritten once the caller's bytes wait
};

// Writes bytes in as few calls as the device takes, blocking in poll while it
// is full, and sets took to how many it wrote: all of them, or fewer when
// whileFull lets a waiting key end the wait. False when the line is gone or
// made no progress for the stall limit.
bool WriteAll(const char* bytes, size_t length, WhileFull whileFull, size_t& took) {
  took = 0;
  auto deadline = SteadyClock::now() + state.stallLimit;
  KeyWatch keys(whileFull == WhileFull::LeaveForKeys);
  while (took < length) {
    ssize_t written = WriteSome(bytes + took, length - took);
    if (written > 0) {
      took += static_cast<size_t>(written);
      deadline = SteadyClock::now() + state.stallLimit;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;  // EIO, EPIPE: hung up
    if (whileFull == WhileFull::LeaveForKeys && CallerBytesWait()) return true;
    int left = MillisUntil(deadline);
    if (left == 0 || state.hungUp) return false;
    // A hang-up the receive thread sees ends the wait at once; during a
    // display, so do the caller's bytes.
    pollfd ready[3] = {{state.writeIo, POLLOUT, 0}, {state.goneFd, POLLIN, 0}, {state.wakeFd, POLLIN, 0}};
    const bool watchKeys = keys.Now();
    int got = poll(ready, watchKeys ? 3 : 2, left);
    if (got < 0 && errno != EINTR) return false;
    if (got > 0 && ((ready[0].revents & (POLLERR | POLLNVAL)) || ready[1].revents)) return false;
    if (watchKeys) keys.Saw(ready[2]);
  }
  return true;
}

// Returns what the kernel holds that the caller has yet to take: unsent or
// unacknowledged on TCP, unread on a local socket or pipe; 0 where it does not say.
size_t KernelQueued() {
  int queued = 0;
  switch (state.queueReport) {
    case QueueReport::Tty:
    case QueueReport::Socket:
      // TIOCOUTQ and SIOCOUTQ are one request; on TCP it counts the unacknowledged
      // too, since bytes on a slow line wait in the network, not unsent.
      if (ioctl(state.writeIo, SIOCOUTQ, &queued) != 0) queued = 0;
      break;
    case QueueReport::Pipe:
      if (ioctl(state.writeIo, FIONREAD, &queued) != 0) queued = 0;
      break;
    case QueueReport::None:
      break;
  }
  return queued > 0 ? static_cast<size_t>(queued) : 0;
}

// Returns what of queued (what the kernel holds) the caller has yet to take,
// for the wait of a display: a receiver acknowledges less than two segments only after its
// delayed-ACK timer, however fast it reads, so on TCP that much unacknowledged
// (at most half an allowance) says nothing of the line.
size_t QueuedBeyondDelayedAck(size_t queued, size_t allowed) {
  int unsent = 0;
  if (state.queueReport != QueueReport::Socket || ioctl(state.writeIo, SIOCOUTQNSD, &unsent) != 0) return queued;
  const size_t unacknowledged = queued - std::min(queued, static_cast<size_t>(std::max(0, unsent)));
  return queued - std::min({unacknowledged, 2 * state.segmentBytes, allowed / 2});
}

// Starts a span of measuring what the line delivers; the last display's
// allowance holds meanwhile, so only a call's first display starts from the least.
void StartDeliverySpan() {
  state.spanStart = SteadyClock::now();
  state.deliveredAtSpanStart = state.written - std::min<uint64_t>(state.written, KernelQueued());
  state.waitedInSpan = false;
}

// Returns how much may be in flight (held by the kernel and the port) now that
// the kernel holds queued, adapted to what the line delivered.
size_t InFlightAllowed(size_t queued) {
  const auto now = SteadyClock::now();
  // Time the door spent waiting for the caller says nothing of the line.
  if (state.spanAfterPause) {
    state.spanAfterPause = false;
    state.spanStart = now;
    state.deliveredAtSpanStart = state.written - std::min(state.written, uint64_t{queued});
    state.waitedInSpan = false;
  }
  const uint64_t delivered = state.written - std::min<uint64_t>(state.written, queued);
  const FlightSpanSoFar span{delivered - std::min(delivered, state.deliveredAtSpanStart), now - state.spanStart,
                             state.waitedInSpan};
  const FlightStep step = FlightWindowStep(state.inFlight, span, {kLeastInFlight, kMostInFlight});
  state.inFlight = step.window;
  if (step.spanOver) {
    state.spanStart = now;
    state.deliveredAtSpanStart = delivered;
    state.waitedInSpan = false;
  }
  return state.inFlight.allowed;
}

// While a display runs: waits until the kernel holds little enough that at
// least half of what may be in flight (or all that is held, if less) fits
// beside it, so that nothing piles up ahead of a slow line and no write is a
// sliver. Returns how much may be written now; 0, leaving the held text
// unwritten, when the caller's bytes wait or arrive meanwhile: the door looks
// at them first (a Ctrl-X stops the display). Never 0 once the port holds its
// whole buffer.
size_t AwaitRoomInFlight() {
  constexpr size_t kAll = SIZE_MAX;
  state.heldForLine = false;
  if (state.queueReport == QueueReport::None || state.queueStalled) return kAll;
  const bool mayLeave = MayLeaveForKeys();
  KeyWatch keys(mayLeave);
  size_t lastQueued = SIZE_MAX;
  auto lastProgress = SteadyClock::now();
  std::chrono::nanoseconds unmeasuredWait = kLeastWait;
  for (bool waited = false;; waited = true) {
    const bool keyWaits = mayLeave && CallerBytesWait();
    if (keyWaits && waited) {
      state.heldForLine = true;
      return 0;
    }
    const size_t inKernel = KernelQueued();
    const size_t allowed = InFlightAllowed(inKernel);
    const size_t queued = QueuedBeyondDelayedAck(inKernel, allowed);
    const size_t piece = std::min(state.pending.size(), std::max<size_t>(1, allowed / 2));
    if (keyWaits) {
      // Held for the line only when it has no room for them now either.
      state.heldForLine = queued + piece > allowed;
      return 0;
    }
    if (queued == 0) return allowed;
    if (queued + piece <= allowed) return allowed - queued;
    if (state.hungUp) return kAll;  // the write finds the line gone
    // A reader that takes nothing at all (a terminal stopped by Ctrl-S) is no
    // slow line: the display goes on as the kernel's buffer allows.
    const auto now = SteadyClock::now();
    if (queued < lastQueued) {
      lastQueued = queued;
      lastProgress = now;
    } else if (now - lastProgress >= kStalledAfter) {
      state.queueStalled = true;
      return kAll;
    }
    // The wait is the time the excess takes at the rate measured. Until a span
    // has measured it, the wait starts short and doubles, so a fast reader is
    // not paced as if it were the slowest line the least allowance fits.
    state.waitedInSpan = true;
    const size_t excess = queued + piece - allowed;
    const uint64_t perSpan = state.inFlight.perSpan > 0 ? state.inFlight.perSpan : allowed;
    const auto spanNs = std::chrono::duration_cast<std::chrono::nanoseconds>(kFlightSpan).count();
    auto waitNs = static_cast<long long>(static_cast<long double>(excess) * static_cast<long double>(spanNs) /
                                         static_cast<long double>(perSpan));
    if (state.inFlight.perSpan == 0) waitNs = std::min<long long>(waitNs, unmeasuredWait.count());
    waitNs = std::clamp<long long>(waitNs, kLeastWait.count(), spanNs);
    unmeasuredWait = std::min<std::chrono::nanoseconds>(2 * unmeasuredWait, kFlightSpan);
    const timespec wait{static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000)};
    // When the wake is not watched, only a hang-up ends the wait early.
    pollfd watch[2] = {{state.goneFd, POLLIN, 0}, {state.wakeFd, POLLIN, 0}};
    const bool watchKeys = keys.Now();
    if (ppoll(watch, watchKeys ? 2 : 1, &wait, nullptr) < 0 && errno != EINTR) return kAll;
    if (watchKeys) keys.Saw(watch[1]);
  }
}

// Takes the replies owed to the client; the caller sends them.
std::string TakeAnswersLocked() {
  std::string owed;
  owed.swap(state.answers);
  NoteWaitingLocked();
  SettleWakeLocked();
  return owed;
}

// Writes the first length bytes of what is held (all of it if fewer; less
// when whileFull lets a waiting key end a wait for the device, which marks the
// rest held for the line); false when the line took them no more (the call is
// over, and nothing stays held).
bool WriteHeld(size_t length, WhileFull whileFull = WhileFull::Wait) {
  if (state.pending.empty()) return true;
  length = std::min(length, state.pending.size());
  size_t took = 0;
  const bool written = !state.lineGone && WriteAll(state.pending.data(), length, whileFull, took);
  if (written) {
    state.pending.erase(0, took);
    if (took < length) state.heldForLine = true;
  } else {
    state.pending.clear();
    state.lineGone = true;
  }
  state.heldBytes.store(state.pending.size(), std::memory_order_relaxed);
  return written;
}

// Writes what is held; false when the line took it no more (the call is over).
bool WritePending() { return WriteHeld(state.pending.size()); }

// Sends at once what Nagle holds back of a display's last piece, which would
// otherwise wait for a delayed acknowledgement, tens of milliseconds a piece,
// while the display waits for the line to drain. Turning TCP_NODELAY on pushes
// it; the host's setting is back before any signal can end the door.
void PushPastNagle() {
  int unsent = 0;
  if (!state.nagleHolds || ioctl(state.writeIo, SIOCOUTQNSD, &unsent) != 0 || unsent == 0) return;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  int noDelay = 1;
  if (setsockopt(state.writeFd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) == 0) {
    noDelay = 0;
    setsockopt(state.writeFd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// While a display runs: writes what is held a piece at a time, each once there
// is room for it in flight; returns early, the rest held, when the caller's
// bytes wait. False when the line took a piece no more.
bool WriteHeldInFlight() {
  while (!state.pending.empty()) {
    const size_t room = AwaitRoomInFlight();
    if (room == 0) return true;
    // A device that fills (a pty, whose queue no one reports) makes the write
    // wait; the caller's key ends that wait too, the rest held, as it ends the
    // wait for room. Once the port is full, it waits for the device.
    if (!WriteHeld(room, MayLeaveForKeys() ? WhileFull::LeaveForKeys : WhileFull::Wait)) return false;
    PushPastNagle();
    state.displayWrote = true;
    if (state.heldForLine) return true;
  }
  return true;
}

// Queues the replies owed to the client behind what is held, never inside one
// of the door's sends; they go out at the next flush, before any wait.
void QueueAnswers(const std::string& owed) {
  if (!owed.empty() && !state.lineGone) state.pending += owed;
}

// Returns text as the caller's terminal must get it; the door counted it in code page 437.
std::string_view InCallerCharset(std::string_view text) {
  if (state.charset == CallerCharset::Cp437) return text;
  state.translated.clear();
  AppendCp437AsUtf8(state.translated, text);
  return state.translated;
}

// Returns how much the port holds before it writes: its buffer, or while a
// display runs, half of what may be in flight (a few KiB on a pty, which does
// not say what it queues). A local socket's own buffer dwarfs ours, so a
// smaller hold there would only cost a write per few KiB.
size_t HeldBeforeWriting() {
  if (!state.keepQueueShort) return state.pendingLimit;
  if (state.queueReport == QueueReport::None)
    return state.isSocket ? state.pendingLimit : std::min(state.pendingLimit, kDisplayBufferBytes);
  return std::clamp<size_t>(state.inFlight.allowed / 2, 1, state.pendingLimit);
}

void Send(const char* bytes, size_t length) {
  if (state.fd < 0 || !WatchCarrier()) return;
  std::string_view text = InCallerCharset(std::string_view(bytes, length));
  if (state.telnet) {
    if (state.answersOwed.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> guard(state.lock);
      state.pending += TakeAnswersLocked();
    }
    AppendTelnetEncoded(state.pending, text);
  } else {
    state.pending.append(text);
  }
  state.heldBytes.store(state.pending.size(), std::memory_order_relaxed);
  if (state.pending.size() < HeldBeforeWriting()) return;
  if (state.keepQueueShort ? WriteHeldInFlight() : WritePending()) return;
  WatchCarrier();
}

// Fills the ring from the device when it is empty, so bytes that have reached the
// device count as received even before the thread has moved them.
void TopUpLocked() {
  if (RingEmpty(state.ring) && state.readable && !state.hungUp) PullLocked(false);
}

}  // namespace

int PortOpen(int port, long speed) {
  PortClose();
  std::string path = PortDevicePath(port);
  if (path.empty()) return 1;
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 1;
  termios original{};
  if (tcgetattr(fd, &original) != 0) {
    close(fd);
    return 1;
  }
  termios raw = original;
  int lines = 0;
  bool modemLines = ioctl(fd, TIOCMGET, &lines) == 0;
  MakeRawLine(raw, modemLines);
  // A signal that ends the door puts the host's settings back too, as closing does (without HUPCL).
  termios back = original;
  back.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  TerminalGuardCallerLine(fd, back);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    TerminalReleaseCallerLine();
    close(fd);
    return 1;
  }
  if (modemLines) {
    int raise = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &raise);
  }
  if (!Attach(fd, fd, true, false)) {
    tcsetattr(fd, TCSANOW, &original);
    TerminalReleaseCallerLine();
    close(fd);
    return 1;
  }
  state.original = original;
  state.settingsTaken = true;
  state.speed = speed;
  if (state.modemLines && speed > 0)
    state.pendingLimit = std::clamp(static_cast<size_t>(speed) / 100, kLeastLineBuffer, kSendBufferBytes);
  return 0;
}

int PortSetFormat(int parity, int dataBits) {
  if (parity < 0 || parity > 1 || dataBits < 5 || dataBits > 8) return 2;
  if (state.fd < 0) return 1;
  if (LineSpeedCode(state.speed) == B0) return 2;
  termios settings{};
  if (tcgetattr(state.fd, &settings) != 0) return 1;
  SetLineFormat(settings, state.speed, parity, dataBits);
  return tcsetattr(state.fd, TCSANOW, &settings) == 0 ? 0 : 1;
}

void PortClose() {
  if (state.fd < 0) return;
  // What the door sent last, the farewell among it, goes before the line is let go.
  if (CarrierPresent()) WritePending();
  state.pending.clear();
  if (state.receiver.joinable()) {
    uint64_t one = 1;
    if (write(state.stopFd, &one, sizeof one) != sizeof one) {
      // An eventfd write fails only at its counter's limit, when it is readable anyway.
    }
    state.receiver.join();
  }
  if (state.privateIo >= 0) close(state.privateIo);
  if (state.privateWriteIo >= 0) close(state.privateWriteIo);
  if (state.settingsTaken && state.ownsDevice) {
    // The host's own settings come back, but never HUPCL: DTR stays up and the caller stays on line.
    termios back = state.original;
    back.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    tcsetattr(state.fd, TCSANOW, &back);
    TerminalReleaseCallerLine();
  } else if (state.settingsTaken) {
    // A terminal on standard input is the host's: exactly as it was. At once: what was written is
    // already past the line's output processing, and a host that stopped reading must not hold the door.
    tcsetattr(state.fd, TCSANOW, &state.original);
    TerminalReleaseCallerLine();
  }
  if (state.ownsDevice) {
    close(state.fd);
  }
  close(state.wakeFd);
  close(state.goneFd);
  close(state.stopFd);
  close(state.roomFd);
  state.fd = state.writeFd = state.io = state.privateIo = state.writeIo = state.privateWriteIo = -1;
  state.wakeFd = state.goneFd = state.stopFd = state.roomFd = -1;
  state.settingsTaken = false;
  state.ownsDevice = state.readable = state.isSocket = state.modemLines = state.telnet = false;
  state.keepQueueShort = false;
  state.speed = 0;
  std::lock_guard<std::mutex> guard(state.lock);
  RingClear(state.ring);
  state.answers.clear();
  NoteWaitingLocked();
  state.wakeRaised = false;
  state.awaitingRoom = false;
  state.hungUp = false;
}

void PortUseDevice(int fd) {
  PortClose();
  if (fd >= 0) Attach(fd, fd, false, false);
}

int PortUseConnection(int fd, HandedConnection kind) {
  PortClose();
  int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDWR) return 1;
  if (kind == HandedConnection::Telnet) {
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return 1;
  } else {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return 1;
  }
  return Attach(fd, fd, false, kind == HandedConnection::Telnet) ? 0 : 1;
}

int PortUseStandardStreams() {
  PortClose();
  int readFlags = fcntl(STDIN_FILENO, F_GETFL);
  int writeFlags = fcntl(STDOUT_FILENO, F_GETFL);
  if (readFlags < 0 || (readFlags & O_ACCMODE) == O_WRONLY) return 1;
  if (writeFlags < 0 || (writeFlags & O_ACCMODE) == O_RDONLY) return 1;
  termios original{};
  const bool terminal = tcgetattr(STDIN_FILENO, &original) == 0;
  if (terminal) {
    // The host's pty library relays bytes as they are: no echo, no line editing, no CR LF of the line's own.
    termios raw = original;
    MakeRawLine(raw, false);
    TerminalGuardCallerLine(STDIN_FILENO, original);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
      TerminalReleaseCallerLine();
      return 1;
    }
  }
  if (!Attach(STDIN_FILENO, STDOUT_FILENO, false, false)) {
    if (terminal) {
      tcsetattr(STDIN_FILENO, TCSANOW, &original);
      TerminalReleaseCallerLine();
    }
    return 1;
  }
  state.original = original;
  state.settingsTaken = terminal;
  // A pty reports no modem lines, so only its closing ends the call; a real serial line keeps its carrier watch.
  return 0;
}

int PortConnect(const std::string& address, std::chrono::milliseconds timeout) {
  PortClose();
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos) return 1;
  std::string host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string service = address.substr(colon + 1);
  addrinfo wanted{};
  wanted.ai_family = AF_UNSPEC;
  wanted.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &wanted, &found) != 0) return 1;
  int fd = -1;
  for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) continue;
    bool connected = connect(fd, at->ai_addr, at->ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
      pollfd ready{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof error;
      int got;
      do {
        got = poll(&ready, 1, static_cast<int>(timeout.count()));
      } while (got < 0 && errno == EINTR);
      connected = got > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    if (!connected) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return 1;
  if (!Attach(fd, fd, true, false)) {
    close(fd);
    return 1;
  }
  return 0;
}

void PortSetCharset(CallerCharset charset) {
  std::lock_guard<std::mutex> guard(state.lock);
  state.charset = charset;
  state.typed = Utf8Decoder{};
}

int PortDevice() { return state.fd; }

int PortOutputDevice() { return state.writeFd; }

bool PortIsOpen() { return state.fd >= 0; }

bool PortCarrierLost() { return state.fd >= 0 && !CarrierPresent(); }

void PortSendText(std::string_view text) { Send(text.data(), text.size()); }

void PortFlush() {
  if (state.fd < 0) return;
  // The session flushes before it waits for the caller.
  state.spanAfterPause = state.keepQueueShort;
  if (state.pending.empty()) return;
  if (!WritePending()) WatchCarrier();
  // What the caller is to answer after a display goes now, not after a delayed
  // acknowledgement of the display's last small segment.
  if (std::exchange(state.displayWrote, false)) PushPastNagle();
}

void PortSendByte(unsigned char byte) {
  char one = static_cast<char>(byte);
  Send(&one, 1);
}

bool PortRxEmpty() {
  if (state.fd < 0) return true;
  std::string owed;
  bool empty;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    TopUpLocked();
    owed = TakeAnswersLocked();
    empty = RingEmpty(state.ring);
  }
  // Every wait for a key asks here first, so a waiting client is answered at once.
  QueueAnswers(owed);
  return empty;
}

int PortReadByte() {
  if (state.fd < 0 || !WatchCarrier()) return -1;
  std::string owed;
  int byte;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    TopUpLocked();
    byte = RingTake(state.ring);
    NoteRoomLocked();
    NoteWaitingLocked();
    owed = TakeAnswersLocked();
  }
  QueueAnswers(owed);
  return byte;
}

int PortPeekByte() {
  if (state.fd < 0) return -1;
  // The look between pieces of a display: only what the receive thread has
  // moved, so a long display makes no read of its own.
  if (!CallerBytesWait()) return -1;
  std::lock_guard<std::mutex> guard(state.lock);
  return RingPeek(state.ring);
}

int PortWakeFd() { return state.wakeFd; }

int PortArrivalFd() { return state.fd < 0 || !state.readable || state.hungUp ? -1 : state.io; }

int PortHangUpFd() { return state.goneFd; }

void PortKeepQueueShort(bool on) {
  if (state.fd < 0 || on == state.keepQueueShort) return;
  state.keepQueueShort = on;
  state.queueStalled = false;
  if (on) StartDeliverySpan();
}

void ResetPort() {
  PortClose();
  state.lineGone = false;
  state.stallLimit = kSendStallLimit;
  state.writeCalls = 0;
  state.received = 0;
  PortSetCharset(CallerCharset::Cp437);
  ResetConsole();
}

void PortSetSendStallLimit(std::chrono::milliseconds limit) { state.stallLimit = limit; }

uint64_t PortWriteCalls() { return state.writeCalls; }

size_t PortInFlightAllowed() {
  if (state.fd < 0 || !state.keepQueueShort || state.queueReport == QueueReport::None || state.queueStalled)
    return SIZE_MAX;
  return state.inFlight.allowed;
}

size_t PortDropHeldOutput() {
  // Only what a slow line kept back: a piece held to be written with the next goes whole.
  if (state.fd < 0 || !state.keepQueueShort || !state.heldForLine || state.pending.empty()) return 0;
  const HeldFraming framing{state.telnet, state.charset == CallerCharset::Utf8};
  std::string kept = HeldToKeep(state.writtenTail, state.pending, framing);
  const size_t dropped = state.pending.size() - kept.size();
  state.pending = std::move(kept);
  state.heldBytes.store(state.pending.size(), std::memory_order_relaxed);
  return dropped;
}

size_t PortHeldBytes() { return state.heldBytes.load(std::memory_order_relaxed); }

bool PortAwaitReceived(uint64_t total, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(state.lock);
  if (!state.receiver.joinable()) return false;
  return state.arrived.wait_for(guard, timeout, [&] { return state.received >= total || state.hungUp; }) &&
         state.received >= total;
}

bool PortAwaitAllReceived(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(state.lock);
  if (!state.receiver.joinable()) return false;
  // The thread reads under the lock, so what the device holds is only seen between its reads.
  auto drained = [&] {
    int waiting = 0;
    return state.hungUp || ReadRoomLocked() == 0 || (ioctl(state.io, FIONREAD, &waiting) == 0 && waiting == 0);
  };
  return state.arrived.wait_for(guard, timeout, drained);
}
