// The door at a prompt: CPU used while it waits for the sysop, and how soon a
// key typed at the local keyboard is echoed. Runs the real program on a pty.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_support.h"

namespace {

struct RunningDoor {
  pid_t pid = -1;
  int master = -1;
  std::string directory;
  std::string seen;
};

// Reads from the door until wanted has appeared or the timeout has passed; true when it appeared.
bool ReadUntil(RunningDoor& door, const std::string& wanted, int timeoutMillis) {
  return ReceiveUntil(door.master, door.seen, wanted, timeoutMillis) >= 0;
}

// Starts a local-mode door on a pty and waits for its prompt.
bool StartDoor(RunningDoor& door) {
  char pattern[] = "/tmp/noticor-bench-XXXXXX";
  door.directory = mkdtemp(pattern);
  std::ofstream(door.directory + "/bench.cfg")
      << "\r\nBENCH BOARD\r\n2\r\n-\r\nCYAN\r\nYELLOW\r\nRED\r\nWHITE\r\nGREEN\r\n1\r\n-\r\n"
         "General\r\nnews/GEN\r\nnews/NEWS\r\nnews/NEWSG\r\n\r\n";
  winsize size{25, 80, 0, 0};
  door.pid = forkpty(&door.master, nullptr, nullptr, &size);
  if (door.pid == 0) {
    if (chdir(door.directory.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    execl(ProgramPath().c_str(), "noticor", "bench.cfg", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Past the title screen's pause to the conference menu's prompt.
  if (door.pid <= 0 || !ReadUntil(door, "] To Continue", 5000)) return false;
  if (write(door.master, " ", 1) != 1) return false;
  return ReadUntil(door, "Noticor Command?", 5000);
}

void StopDoor(RunningDoor& door) {
  if (door.pid > 0) {
    kill(door.pid, SIGTERM);
    waitpid(door.pid, nullptr, 0);
  }
  if (door.master >= 0) close(door.master);
  std::filesystem::remove_all(door.directory);
}

void BM_IdleAtPromptCpu(benchmark::State& state) {
  RunningDoor door;
  if (!StartDoor(door)) {
    StopDoor(door);
    state.SkipWithError("the door did not reach its prompt");
    return;
  }
  double percent = 0;
  for (auto _ : state) percent = IdleCpuPercent(door.pid, kIdleSeconds);
  state.counters["cpu_percent_of_one_core"] = percent;
  StopDoor(door);
}
BENCHMARK(BM_IdleAtPromptCpu)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LocalKeyEcho(benchmark::State& state) {
  RunningDoor door;
  if (!StartDoor(door)) {
    StopDoor(door);
    state.SkipWithError("the door did not reach its prompt");
    return;
  }
  double worstMillis = 0;
  for (auto _ : state) {
    auto typed = std::chrono::steady_clock::now();
    if (write(door.master, "a", 1) != 1 || !ReadUntil(door, "A", 2000)) {
      state.SkipWithError("no echo");
      break;
    }
    double millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - typed).count();
    if (millis > worstMillis) worstMillis = millis;
    // Backspace, so the answer never fills up; its echo is drained outside the timing.
    state.PauseTiming();
    if (write(door.master, "\x7f", 1) != 1) state.SkipWithError("cannot type");
    ReadUntil(door, "\x01", 30);
    door.seen.clear();
    state.ResumeTiming();
  }
  state.counters["worst_echo_ms"] = worstMillis;
  StopDoor(door);
}
BENCHMARK(BM_LocalKeyEcho)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
