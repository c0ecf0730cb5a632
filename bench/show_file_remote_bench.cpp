// A 1 MiB ANSI file shown in non-stop mode to a remote caller, beside what cat
// does to the same kind of line: on a pty standing in for the modem (COM1)
// and on a loopback telnet connection. The writes the port makes per KiB are
// counted; strace -c -f on this binary gives every system call.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "bench/bench_support.h"
#include "door/console/keyboard.h"
#include "door/console/terminal.h"
#include "door/port/port.h"
#include "door/session/door_state.h"
#include "door/session/paging.h"
#include "door/session/session.h"

namespace {

// A pty pair standing in for the modem: {master, slave's path}.
std::pair<int, std::string> Modem() {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  grantpt(master);
  unlockpt(master);
  return {master, ptsname(master)};
}

// A remote caller in graphics mode with no page length, so the display never pauses.
struct RemoteCall {
  // The file sits in a folder of its own, as a board's NEWS files do, not among all of /tmp.
  // With no console there is no local keyboard either, as in a run a service starts.
  explicit RemoteCall(bool localKeyboard = true)
      : folder(MakeFolder()), name(folder + "/NEWS"), contents(AnsiFile(kMiB)) {
    ResetSession();
    SessionStart();
    if (pipe(keys) == 0) KeyboardUseDevice(localKeyboard ? keys[0] : -1);
    door.localOnly = false;
    door.caller.graphicsMode = true;
    door.caller.pageLength = 0;
    std::ofstream(name, std::ios::binary) << contents;
  }
  ~RemoteCall() {
    ResetSession();
    unlink(name.c_str());
    rmdir(folder.c_str());
    KeyboardUseDevice(-1);
    close(keys[0]);
    close(keys[1]);
  }
  static std::string MakeFolder() {
    char pattern[] = "/tmp/noticor-bench-remote-XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
  }
  std::string folder;
  std::string name;
  std::string contents;
  int keys[2] = {-1, -1};
};

// Starts the terminal as a board's service does, standard output no terminal,
// so nothing is drawn; TerminalHasNoConsole tells whether that took.
void StartWithNoConsole() {
  const int output = dup(STDOUT_FILENO);
  const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(nothing, STDOUT_FILENO);
  TerminalStart();
  dup2(output, STDOUT_FILENO);
  close(output);
  close(nothing);
}

// Shows the file until the benchmark ends; reader counts what the caller got.
void ShowRepeatedly(benchmark::State& state, RemoteCall& call, Reader& reader) {
  uint64_t sent = 0;
  const uint64_t before = PortWriteCalls();
  for (auto _ : state) {
    ShowFile(call.name);
    PortFlush();
    // The file and the line breaks around it (yellow and the newlines, a few bytes).
    sent += call.contents.size();
    reader.AwaitTotal(sent);
  }
  state.SetBytesProcessed(static_cast<int64_t>(sent));
  state.counters["writes_per_KiB"] =
      static_cast<double>(PortWriteCalls() - before) / (static_cast<double>(sent) / 1024);
}

void ShowFileToPty(benchmark::State& state) {
  auto [master, device] = Modem();
  setenv("NOTICOR_COM1", device.c_str(), 1);
  RemoteCall call;
  if (PortOpen(1, 38400) != 0 || PortSetFormat(0, 8) != 0) {
    state.SkipWithError("cannot open the pty as COM1");
    close(master);
    return;
  }
  {
    Reader reader(master);
    ShowRepeatedly(state, call, reader);
  }
  ResetPort();
  close(master);
}
BENCHMARK(ShowFileToPty)->Name("ShowFile_to_pty_1MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

void ShowFileToTelnet(benchmark::State& state, bool localKeyboard) {
  auto [doorEnd, client] = TcpPair();
  RemoteCall call(localKeyboard);
  if (PortUseConnection(doorEnd, HandedConnection::Telnet) != 0) {
    state.SkipWithError("the connection was refused");
    return;
  }
  {
    Reader reader(client);
    ShowRepeatedly(state, call, reader);
  }
  ResetPort();
  close(doorEnd);
  close(client);
}
BENCHMARK_CAPTURE(ShowFileToTelnet, console, true)
    ->Name("ShowFile_to_telnet_1MiB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// As a board's service starts the door: standard output no terminal, so no local console.
void ShowFileToTelnetWithNoConsole(benchmark::State& state) {
  StartWithNoConsole();
  if (!TerminalHasNoConsole()) {
    TerminalRestore();
    state.SkipWithError("the console is still drawn");
    return;
  }
  ShowFileToTelnet(state, false);
  TerminalRestore();
}
BENCHMARK(ShowFileToTelnetWithNoConsole)
    ->Name("ShowFile_to_telnet_1MiB_no_console")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The goal side by side: each iteration shows the file with no console, then
// cat sends it over the same connection, so machine noise falls on both alike.
void ShowFileBesideCat(benchmark::State& state) {
  auto [doorEnd, client] = TcpPair();
  {
    RemoteCall call(false);
    // After the call's reset, which would give the terminal back.
    StartWithNoConsole();
    if (!TerminalHasNoConsole() || PortUseConnection(doorEnd, HandedConnection::Telnet) != 0) {
      state.SkipWithError("no console-less telnet call");
    } else {
      Reader reader(client);
      const int catEnd = dup(doorEnd);
      uint64_t sent = 0;
      double doorSeconds = 0, catSeconds = 0;
      for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ShowFile(call.name);
        PortFlush();
        sent += call.contents.size() + 13;  // yellow and the line ends around the file
        reader.AwaitTotal(sent);
        auto middle = std::chrono::steady_clock::now();
        Cat(call.name, catEnd);
        sent += call.contents.size();
        reader.AwaitTotal(sent);
        auto end = std::chrono::steady_clock::now();
        doorSeconds += std::chrono::duration<double>(middle - start).count();
        catSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
      }
      close(catEnd);
      const double n = static_cast<double>(state.iterations());
      state.counters["door_ms"] = doorSeconds / n * 1000;
      state.counters["cat_ms"] = catSeconds / n * 1000;
      state.counters["door_to_cat"] = doorSeconds / catSeconds;
    }
  }
  ResetPort();
  close(doorEnd);
  close(client);
  TerminalRestore();
}
BENCHMARK(ShowFileBesideCat)
    ->Name("ShowFile_no_console_beside_cat_telnet_1MiB")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The floor under ShowFile: the port alone sending the file's lines, one send each.
void SendLinesToTelnet(benchmark::State& state) {
  auto [doorEnd, client] = TcpPair();
  const std::string file = AnsiFile(kMiB);
  if (PortUseConnection(doorEnd, HandedConnection::Telnet) != 0) {
    state.SkipWithError("the connection was refused");
    return;
  }
  {
    Reader reader(client);
    uint64_t sent = 0;
    const uint64_t before = PortWriteCalls();
    for (auto _ : state) {
      for (size_t at = 0; at < file.size();) {
        size_t end = file.find('\n', at);
        end = end == std::string::npos ? file.size() : end + 1;
        PortSendText(std::string_view(file).substr(at, end - at));
        at = end;
      }
      PortFlush();
      sent += file.size();
      reader.AwaitTotal(sent);
    }
    state.SetBytesProcessed(static_cast<int64_t>(sent));
    state.counters["writes_per_KiB"] =
        static_cast<double>(PortWriteCalls() - before) / (static_cast<double>(sent) / 1024);
  }
  ResetPort();
  close(doorEnd);
  close(client);
}
BENCHMARK(SendLinesToTelnet)->Name("port_sending_lines_to_telnet_1MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

void CatTo(benchmark::State& state, int fd, Reader& reader) {
  RemoteCall call;
  uint64_t sent = 0, writes = 0;
  for (auto _ : state) {
    writes += Cat(call.name, fd);
    sent += call.contents.size();
    reader.AwaitTotal(sent);
  }
  state.SetBytesProcessed(static_cast<int64_t>(sent));
  state.counters["writes_per_KiB"] = static_cast<double>(writes) / (static_cast<double>(sent) / 1024);
}

void CatToPty(benchmark::State& state) {
  auto [master, device] = Modem();
  int slave = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  {
    Reader reader(master);
    CatTo(state, slave, reader);
  }
  close(slave);
  close(master);
}
BENCHMARK(CatToPty)->Name("cat_to_pty_1MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

void CatToTelnet(benchmark::State& state) {
  auto [doorEnd, client] = TcpPair();
  {
    Reader reader(client);
    CatTo(state, doorEnd, reader);
  }
  close(doorEnd);
  close(client);
}
BENCHMARK(CatToTelnet)->Name("cat_to_telnet_1MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
