// A caller on a telnet connection handed over by the board: the NEWS file's
// lines sent over loopback TCP beside what cat does on the same kind of
// connection. The real program on every kind of line: host_kinds_bench.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "door/port/port.h"
#include "door/session/door_state.h"
#include "door/session/output.h"
#include "door/session/session.h"

namespace {

// About a MiB of graphics NEWS file, in the lines the display sends one by one;
// a code-page-437 255 (a hard blank) now and then, which telnet sends doubled.
std::vector<std::string> NewsLines() {
  std::vector<std::string> lines;
  size_t total = 0;
  for (int entry = 0; total < kMiB; ++entry) {
    std::string line = "\x1b[0;1;36m" + std::to_string(entry % 100) + "\x1b[0;1;33m 05-06-24 \x1b[0;1;37m" +
                       "The board is back up after the move; the new node takes calls from tonight." +
                       (entry % 8 == 0 ? "\xff" : "") + "\r\n";
    total += line.size();
    lines.push_back(std::move(line));
  }
  return lines;
}

// Returns the bytes a telnet client receives for lines: every 255 doubled.
uint64_t BytesOnTheWire(const std::vector<std::string>& lines) {
  uint64_t total = 0;
  for (const std::string& line : lines)
    for (char byte : line) total += static_cast<unsigned char>(byte) == 255 ? 2 : 1;
  return total;
}

// through: true sends each line through the door's output (local screen and caller), false straight to the port.
void NewsToTelnetClient(benchmark::State& state, bool throughOutput) {
  ResetSession();
  SessionStart();
  auto [doorEnd, client] = TcpPair();
  if (PortUseConnection(doorEnd, HandedConnection::Telnet) != 0) {
    state.SkipWithError("the connection was refused");
    return;
  }
  door.localOnly = false;
  door.caller.graphicsMode = true;
  const std::vector<std::string> lines = NewsLines();
  const uint64_t perRun = BytesOnTheWire(lines);
  uint64_t sent = 0;
  {
    Reader reader(client);
    for (auto _ : state) {
      // Through the door's output: the local screen and the caller, a line at a time.
      if (throughOutput) {
        for (const std::string& line : lines) PrintText(line);
      } else {
        for (const std::string& line : lines) PortSendText(line);
      }
      // The port holds the last part until the door waits, as a display's end does.
      PortFlush();
      sent += perRun;
      reader.AwaitTotal(sent);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(sent));
  state.counters["writes_per_KiB"] = static_cast<double>(PortWriteCalls()) / (static_cast<double>(sent) / 1024);
  ResetSession();
  close(doorEnd);
  close(client);
}
BENCHMARK_CAPTURE(NewsToTelnetClient, through_output, true)
    ->Name("NEWS_file_to_telnet_client_1MiB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(NewsToTelnetClient, port_only, false)
    ->Name("NEWS_file_to_telnet_client_port_only_1MiB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What cat does: the same bytes, write() of a 128 KiB buffer at a time, to the same kind of connection.
void CatToTelnetClient(benchmark::State& state) {
  auto [doorEnd, client] = TcpPair();
  std::string file;
  for (const std::string& line : NewsLines()) file += line;
  uint64_t sent = 0;
  {
    Reader reader(client);
    for (auto _ : state) {
      for (size_t at = 0; at < file.size();) {
        ssize_t n = write(doorEnd, file.data() + at, std::min<size_t>(128 * 1024, file.size() - at));
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      sent += file.size();
      reader.AwaitTotal(sent);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(sent));
  close(doorEnd);
  close(client);
}
BENCHMARK(CatToTelnetClient)->Name("cat_to_telnet_client_1MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
