// How soon the door reacts to the caller on each kind of connection (handed
// over, on standard streams, connected back, COM1): from a hang-up to the end
// of the call (the door's key wait ends, the exit runs and the port is let
// go), and from a Ctrl-X typed during a long display to its
// end on the caller's screen, with the bytes the caller still received after
// typing it, on a line as fast as loopback and on lines held to 38400, 9600
// and 2400 bits per second: a reader that takes the line's worth every 20 ms
// over TCP, with a receive buffer and window as small as the kernel allows
// (what that buffer holds is acknowledged, so no sender sees it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "door/console/keyboard.h"
#include "door/port/port.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/paging.h"
#include "door/session/program_end.h"
#include "door/session/session.h"
#include "door/system/clock.h"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

// A connection as the host hands it over: the door's end, the caller's end, and how the door takes it.
enum class Kind {
  Telnet,
  SlowTelnet,
  BufferedRelay,
  ShapedTelnet,
  SerialPty,
  Com1Pty,
  StdioPty,
  StdioPipes,
  StdioSocket,
  ConnectBack
};

struct Line {
  int doorEnd = -1;
  int callerEnd = -1;
  int doorOther = -1;  // a pipe pair's second end on each side
  int callerOther = -1;
  int savedInput = -1;  // the bench's own standard streams while the door's are on them
  int savedOutput = -1;
};

// Opens a pty pair: {master, slave}, the slave raw.
std::pair<int, int> PtyPair() {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  grantpt(master);
  unlockpt(master);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  return {master, slave};
}

// A caller on an Ethernet path: its segments, not loopback's 64 KiB.
void EthernetSegments(int client) {
  int segment = 1460;
  setsockopt(client, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
}

// Sets a caller's socket up, before it connects, to receive into the smallest
// buffer the kernel allows, so the window starts small and the line's backlog
// waits at the door's end, where a real slow line keeps it; with the segments
// of an Ethernet path, not loopback's 64 KiB.
void SmallReceiver(int client) {
  int smallest = 1;
  setsockopt(client, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
  EthernetSegments(client);
  setsockopt(client, IPPROTO_TCP, TCP_WINDOW_CLAMP, &smallest, sizeof smallest);
}

// Runs tc with words; true when it succeeded.
bool RunTc(std::vector<std::string> words) {
  for (const char* tc : {"/usr/sbin/tc", "/sbin/tc"}) {
    if (access(tc, X_OK) != 0) continue;
    words.insert(words.begin(), tc);
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, tc, nullptr, nullptr, arguments.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return false;
}

// Makes this process (single-threaded, just forked) the owner of a network
// of its own, its loopback up; false when the system allows no such thing.
bool OwnNetwork() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
  std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq loopback{};
  std::strncpy(loopback.ifr_name, "lo", sizeof loopback.ifr_name - 1);
  const bool up = probe >= 0 && ioctl(probe, SIOCGIFFLAGS, &loopback) == 0 &&
                  (loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP),
                   ioctl(probe, SIOCSIFFLAGS, &loopback) == 0);
  if (probe >= 0) close(probe);
  return up;
}

// Holds what leaves the door's end (local port doorPort) to bitsPerSecond, as
// a slow network path does: the bytes wait in the door's kernel, unsent or
// unacknowledged, where the door can see them; the caller reads at once, and
// its keys and acknowledgements go unhindered.
bool ShapeDoorToCaller(int doorPort, long bitsPerSecond) {
  const std::string rate = std::to_string(bitsPerSecond) + "bit";
  // The rest of the loopback goes as fast as ever; a burst is one segment.
  return RunTc({"qdisc", "add", "dev", "lo", "root", "handle", "1:", "htb", "default", "10"}) &&
         RunTc({"class", "add", "dev", "lo", "parent", "1:", "classid", "1:10", "htb", "rate", "10gbit"}) &&
         RunTc({"class", "add", "dev", "lo", "parent", "1:", "classid", "1:20", "htb", "rate", rate, "ceil", rate,
                "burst", "200", "cburst", "200"}) &&
         RunTc({"filter", "add", "dev", "lo", "parent", "1:", "protocol", "ip", "prio", "1", "u32", "match", "ip",
                "sport", std::to_string(doorPort), "0xffff", "flowid", "1:20"});
}

// The line speed the shaped kind is held to, set before StartCall.
long shapedBitsPerSecond = 0;

// Puts the door's ends of line on standard input and output, as a stdio host
// starts the door, and takes them as the caller's line.
bool OnStandardStreams(Line& line) {
  line.savedInput = dup(STDIN_FILENO);
  line.savedOutput = dup(STDOUT_FILENO);
  dup2(line.doorEnd, STDIN_FILENO);
  dup2(line.doorOther >= 0 ? line.doorOther : line.doorEnd, STDOUT_FILENO);
  return PortUseStandardStreams() == 0;
}

// A remote caller with no page length (the display never pauses), the door attached to a line of kind.
// False when the door could not take the line.
bool StartCall(Kind kind, Line& line) {
  ResetSession();
  SessionStart();
  KeyboardUseDevice(-1);
  door.localOnly = false;
  door.caller.graphicsMode = true;
  door.caller.pageLength = 0;
  door.caller.minutesAllowed = 60;
  door.doorStart = SecondsNow();
  door.idleStart = SecondsNow();
  switch (kind) {
    case Kind::Telnet: {
      auto [doorEnd, caller] = TcpPair();
      line = {doorEnd, caller};
      return PortUseConnection(doorEnd, HandedConnection::Telnet) == 0;
    }
    case Kind::SlowTelnet:
    case Kind::BufferedRelay: {
      auto [doorEnd, caller] = TcpPair(kind == Kind::SlowTelnet ? SmallReceiver : EthernetSegments);
      line = {doorEnd, caller};
      return PortUseConnection(doorEnd, HandedConnection::Telnet) == 0;
    }
    case Kind::ShapedTelnet: {
      auto [doorEnd, caller] = TcpPair(EthernetSegments);
      line = {doorEnd, caller};
      sockaddr_in local{};
      socklen_t size = sizeof local;
      return getsockname(doorEnd, reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
             ShapeDoorToCaller(ntohs(local.sin_port), shapedBitsPerSecond) &&
             PortUseConnection(doorEnd, HandedConnection::Telnet) == 0;
    }
    case Kind::SerialPty: {
      auto [master, slave] = PtyPair();
      line = {slave, master};
      return PortUseConnection(slave, HandedConnection::Serial) == 0;
    }
    case Kind::Com1Pty: {
      auto [master, slave] = PtyPair();
      setenv("NOTICOR_COM1", ptsname(master), 1);
      close(slave);
      line = {-1, master};
      return PortOpen(1, 38400) == 0 && PortSetFormat(0, 8) == 0;
    }
    case Kind::StdioPty: {
      // The host's pty library: the door on the slave, the caller relayed through the master.
      auto [master, slave] = PtyPair();
      line = {slave, master};
      return OnStandardStreams(line);
    }
    case Kind::StdioPipes: {
      int input[2], output[2];
      if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return false;
      line = {input[0], input[1], output[1], output[0]};
      return OnStandardStreams(line);
    }
    case Kind::StdioSocket: {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
      line = {pair[0], pair[1]};
      return OnStandardStreams(line);
    }
    case Kind::ConnectBack: {
      auto [listener, port] = TcpListener();
      const bool connected = PortConnect("127.0.0.1:" + std::to_string(port)) == 0;
      line.callerEnd = connected ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
      close(listener);
      return connected && line.callerEnd >= 0;
    }
  }
  return false;
}

// The caller's side of line hangs up: every end it holds closes.
void HangUp(Line& line) {
  for (int* fd : {&line.callerEnd, &line.callerOther}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void EndCall(Line& line) {
  ResetSession();
  if (line.savedInput >= 0) {
    dup2(line.savedInput, STDIN_FILENO);
    dup2(line.savedOutput, STDOUT_FILENO);
  }
  HangUp(line);
  for (int fd : {line.doorEnd, line.doorOther, line.savedInput, line.savedOutput})
    if (fd >= 0) close(fd);
  line = {};
}

// The caller hangs up while the door waits for a key; the time is from the
// hang-up to the door's exit having run (the port let go).
void HangUpToEnd(benchmark::State& state, Kind kind) {
  double worst = 0;
  for (auto _ : state) {
    Line line;
    if (!StartCall(kind, line)) {
      state.SkipWithError("the door could not take the line");
      EndCall(line);
      return;
    }
    std::atomic<bool> waiting{false};
    SteadyClock::time_point ended{};
    std::thread doorThread([&] {
      try {
        waiting = true;
        WaitForKey(IdleCheck::Off);
      } catch (const ProgramEnd&) {
        ended = SteadyClock::now();
      }
    });
    while (!waiting) std::this_thread::yield();
    // Into the key wait's poll: nothing arrives meanwhile, so a little sleep settles it there.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto hungUp = SteadyClock::now();
    HangUp(line);
    doorThread.join();
    const double seconds = std::chrono::duration<double>(ended - hungUp).count();
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
    EndCall(line);
  }
  state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK_CAPTURE(HangUpToEnd, telnet, Kind::Telnet)
    ->Name("hang_up_to_end_telnet")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(HangUpToEnd, serial_pty, Kind::SerialPty)
    ->Name("hang_up_to_end_handed_pty")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(HangUpToEnd, com1_pty, Kind::Com1Pty)
    ->Name("hang_up_to_end_com1_pty")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(HangUpToEnd, stdio_pty, Kind::StdioPty)
    ->Name("hang_up_to_end_stdio_pty")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(HangUpToEnd, stdio_pipes, Kind::StdioPipes)
    ->Name("hang_up_to_end_stdio_pipes")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(HangUpToEnd, stdio_socket, Kind::StdioSocket)
    ->Name("hang_up_to_end_stdio_socket")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(HangUpToEnd, connect_back, Kind::ConnectBack)
    ->Name("hang_up_to_end_connect_back")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// The caller's end of a line: reads at most bytesPerSecond (0: as fast as it
// can), types Ctrl-X once `before` bytes have come, and notes what comes after
// it until the door's mark (a byte the file never holds) arrives.
class SlowCaller {
 public:
  SlowCaller(int fd, int doorFd, long bytesPerSecond, size_t before)
      : fd_(fd), doorFd_(doorFd), rate_(bytesPerSecond), before_(before) {
    thread_ = std::thread([this] { Run(); });
  }
  ~SlowCaller() {
    if (thread_.joinable()) thread_.join();
  }
  void Join() { thread_.join(); }
  size_t afterCtrlX = 0;
  // Where the bytes not yet on the caller's screen waited as Ctrl-X was typed:
  size_t heldByCaller = 0;    // the caller's receive buffer (TCP: acknowledged, so no sender sees it)
  size_t heldByPort = 0;      // the door's own buffer
  size_t unsent = 0;          // the door's socket, not yet sent (TCP only)
  size_t unacknowledged = 0;  // the door's socket, sent but not acknowledged
  double secondsToMark = -1;
  double bytesPerSecondBefore = 0;  // what the display delivered until Ctrl-X

 private:
  void Run() {
    constexpr auto kTick = std::chrono::milliseconds(20);
    const size_t perTick = rate_ > 0 ? std::max<size_t>(1, static_cast<size_t>(rate_ / 50)) : 256 * 1024;
    std::string chunk(perTick, '\0');
    size_t got = 0;
    bool typed = false;
    SteadyClock::time_point typedAt{}, firstAt{};
    auto next = SteadyClock::now();
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 20000) <= 0) return;
      ssize_t n = read(fd_, chunk.data(), perTick);
      if (n <= 0) return;
      const std::string_view piece(chunk.data(), static_cast<size_t>(n));
      if (typed) {
        const size_t mark = piece.find('\x01');
        afterCtrlX += mark == std::string_view::npos ? piece.size() : mark;
        if (mark != std::string_view::npos) {
          secondsToMark = std::chrono::duration<double>(SteadyClock::now() - typedAt).count();
          return;
        }
      }
      if (got == 0) firstAt = SteadyClock::now();
      got += static_cast<size_t>(n);
      if (!typed && got >= before_) {
        const double seconds = std::chrono::duration<double>(SteadyClock::now() - firstAt).count();
        if (seconds > 0) bytesPerSecondBefore = static_cast<double>(got) / seconds;
        const char ctrlX = 24;
        if (write(fd_, &ctrlX, 1) != 1) return;
        typed = true;
        typedAt = SteadyClock::now();
        // Already delivered to the caller's machine: on a real line it would be on the screen.
        int held = 0;
        if (ioctl(fd_, FIONREAD, &held) == 0) heldByCaller = static_cast<size_t>(held);
        heldByPort = PortHeldBytes();
        int outq = 0, notSent = 0;
        if (doorFd_ >= 0 && ioctl(doorFd_, SIOCOUTQ, &outq) == 0) {
          if (ioctl(doorFd_, SIOCOUTQNSD, &notSent) != 0) notSent = 0;
          unsent = static_cast<size_t>(notSent);
          unacknowledged = static_cast<size_t>(std::max(0, outq - notSent));
        }
      }
      if (rate_ > 0) {
        next += kTick;
        std::this_thread::sleep_until(next);
      }
    }
  }
  int fd_;
  int doorFd_;
  long rate_;
  size_t before_;
  std::thread thread_;
};

// A 1 MiB ANSI file shown on one long page; the caller types Ctrl-X part-way.
// What one Ctrl-X during a display came to.
struct CtrlXOutcome {
  bool started = false;
  size_t afterCtrlX = 0, heldByCaller = 0, heldByPort = 0, unsent = 0, unacknowledged = 0;
  double secondsToMark = -1;
  double bytesPerSecondBefore = 0;
};

// Shows name to a caller on a line of kind, who types Ctrl-X part-way.
CtrlXOutcome CtrlXOnce(Kind kind, long bitsPerSecond, const std::string& name) {
  CtrlXOutcome outcome;
  Line line;
  shapedBitsPerSecond = bitsPerSecond;
  outcome.started = StartCall(kind, line);
  // One page longer than the file, so the display's own look for Ctrl-X takes
  // it (at a page boundary in non-stop mode it would bring the MORE prompt).
  door.caller.pageLength = 32000;
  if (outcome.started) {
    // Ctrl-X after 4 KiB, or after two seconds of a slow line; a shaped line's
    // caller reads all that arrives at once, the relay a line's worth every 20 ms.
    const long perSecond = kind == Kind::ShapedTelnet ? 0 : bitsPerSecond / 10;
    SlowCaller caller(line.callerEnd, line.doorEnd, perSecond,
                      bitsPerSecond > 0 ? static_cast<size_t>(bitsPerSecond / 10 * 2) : 4096);
    ShowFile(name);
    PortSendByte(1);
    PortFlush();
    caller.Join();
    outcome = {true,          caller.afterCtrlX,     caller.heldByCaller,  caller.heldByPort,
               caller.unsent, caller.unacknowledged, caller.secondsToMark, caller.bytesPerSecondBefore};
  }
  EndCall(line);
  return outcome;
}

// The same in a child that owns a network of its own, whose loopback is
// shaped; started false when the system lets it have none (or tc is missing).
CtrlXOutcome CtrlXOnShapedLine(long bitsPerSecond, const std::string& name) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    CtrlXOutcome outcome;
    if (OwnNetwork()) outcome = CtrlXOnce(Kind::ShapedTelnet, bitsPerSecond, name);
    _exit(write(report[1], &outcome, sizeof outcome) == sizeof outcome ? 0 : 1);
  }
  close(report[1]);
  CtrlXOutcome outcome;
  if (child < 0 || read(report[0], &outcome, sizeof outcome) != sizeof outcome) outcome = {};
  close(report[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return outcome;
}

// A 1 MiB ANSI file shown on one long page; the caller types Ctrl-X part-way.
void CtrlXDuringDisplay(benchmark::State& state, Kind kind, long bitsPerSecond) {
  char pattern[] = "/tmp/noticor-bench-ctrlx-XXXXXX";
  const std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
  const std::string name = folder + "/NEWS";
  std::ofstream(name, std::ios::binary) << AnsiFile(kMiB);
  double bytes = 0, held = 0, port = 0, unsent = 0, unacknowledged = 0, worstSeconds = 0, rate = 0;
  for (auto _ : state) {
    const CtrlXOutcome outcome =
        kind == Kind::ShapedTelnet ? CtrlXOnShapedLine(bitsPerSecond, name) : CtrlXOnce(kind, bitsPerSecond, name);
    if (!outcome.started) {
      state.SkipWithError(kind == Kind::ShapedTelnet
                              ? "no network of the bench's own to shape (user namespaces and tc are needed)"
                              : "the door could not take the line");
      break;
    }
    bytes += static_cast<double>(outcome.afterCtrlX);
    held += static_cast<double>(outcome.heldByCaller);
    port += static_cast<double>(outcome.heldByPort);
    unsent += static_cast<double>(outcome.unsent);
    unacknowledged += static_cast<double>(outcome.unacknowledged);
    worstSeconds = std::max(worstSeconds, outcome.secondsToMark);
    rate += outcome.bytesPerSecondBefore;
    state.SetIterationTime(std::max(outcome.secondsToMark, 0.0));
  }
  const double n = static_cast<double>(std::max<int64_t>(1, static_cast<int64_t>(state.iterations())));
  state.counters["bytes_after_ctrl_x"] = bytes / n;
  state.counters["held_by_caller"] = held / n;
  state.counters["held_by_port"] = port / n;
  state.counters["unsent"] = unsent / n;
  state.counters["unacknowledged"] = unacknowledged / n;
  state.counters["worst_s"] = worstSeconds;
  // The least any sender's Ctrl-X can take on the shaped line: the door's
  // kernel acknowledges the key in a segment of its own, and the mark comes in
  // another, each with its 66 bytes of Ethernet, IP and TCP headers.
  if (kind == Kind::ShapedTelnet) {
    constexpr double kHeaderBytes = 66, kMarkBytes = 6;
    state.counters["line_floor_s"] = (2 * kHeaderBytes + kMarkBytes) * 8 / static_cast<double>(bitsPerSecond);
  }
  // What the display took of a held line's speed before the Ctrl-X (about 1 when it kept the line busy).
  if (bitsPerSecond > 0) state.counters["of_line_speed"] = rate / n / (static_cast<double>(bitsPerSecond) / 10);
  unlink(name.c_str());
  rmdir(folder.c_str());
}
BENCHMARK_CAPTURE(CtrlXDuringDisplay, telnet_fast, Kind::Telnet, 0)
    ->Name("ctrl_x_telnet_loopback")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(CtrlXDuringDisplay, pty_fast, Kind::Com1Pty, 0)
    ->Name("ctrl_x_com1_pty")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
// A host's pty whose far end drains it at 9600 bps: what the pty holds (some
// 12 KiB) is what no call on the door's side reports, so it all still goes
// after the key; the door's own buffer does not.
BENCHMARK_CAPTURE(CtrlXDuringDisplay, serial_9600, Kind::SerialPty, 9600)
    ->Name("ctrl_x_pty_9600")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
// A relay that keeps the kernel's own receive buffer, as a terminal server or
// a modem bridge does: the caller's backlog waits there, acknowledged, where
// no sender's queue shows it (some 120 KB, half a minute of this line).
BENCHMARK_CAPTURE(CtrlXDuringDisplay, buffered_38400, Kind::BufferedRelay, 38400)
    ->Name("ctrl_x_buffered_relay_38400")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(CtrlXDuringDisplay, telnet_38400, Kind::SlowTelnet, 38400)
    ->Name("ctrl_x_telnet_38400")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(CtrlXDuringDisplay, telnet_9600, Kind::SlowTelnet, 9600)
    ->Name("ctrl_x_telnet_9600")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(CtrlXDuringDisplay, telnet_2400, Kind::SlowTelnet, 2400)
    ->Name("ctrl_x_telnet_2400")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

BENCHMARK_CAPTURE(CtrlXDuringDisplay, shaped_38400, Kind::ShapedTelnet, 38400)
    ->Name("ctrl_x_shaped_telnet_38400")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(CtrlXDuringDisplay, shaped_9600, Kind::ShapedTelnet, 9600)
    ->Name("ctrl_x_shaped_telnet_9600")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(CtrlXDuringDisplay, shaped_2400, Kind::ShapedTelnet, 2400)
    ->Name("ctrl_x_shaped_telnet_2400")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace
