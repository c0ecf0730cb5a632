// The serial port on a pty standing in for the modem: sending throughput and
// system calls beside a plain write() loop (what cat does), a paste received
// while the door takes its bytes, and the CPU an open, idle port costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "door/port/port.h"

namespace {

// A pty pair; NOTICOR_COM1 names its slave.
struct Modem {
  int master = -1;
  std::string device;
  Modem() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    device = ptsname(master);
    setenv("NOTICOR_COM1", device.c_str(), 1);
  }
  ~Modem() {
    ResetPort();
    close(master);
  }
};

std::string AnsiMegabyte() {
  std::string text;
  const std::string line = "\x1b[0;1;33mNEWS \x1b[0;1;36m05-06-24 \x1b[0;1;37mThe board is back up after the move.\r\n";
  while (text.size() < kMiB) text += line;
  text.resize(kMiB);
  return text;
}

void SendTextToPty(benchmark::State& state) {
  Modem modem;
  if (PortOpen(1, 38400) != 0 || PortSetFormat(0, 8) != 0) {
    state.SkipWithError("cannot open the pty as COM1");
    return;
  }
  Reader drain(modem.master);
  const std::string text = AnsiMegabyte();
  uint64_t sent = 0;
  for (auto _ : state) {
    PortSendText(text);
    sent += text.size();
    drain.AwaitTotal(sent);
  }
  state.SetBytesProcessed(static_cast<int64_t>(sent));
  state.counters["writes_per_KiB"] = static_cast<double>(PortWriteCalls()) / (static_cast<double>(sent) / 1024);
}
BENCHMARK(SendTextToPty)->Name("PortSendText_1MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

// What cat does: a blocking descriptor and write() of its 128 KiB buffer.
void WriteLoopToPty(benchmark::State& state) {
  Modem modem;
  int device = open(modem.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  tcgetattr(device, &raw);
  cfmakeraw(&raw);
  tcsetattr(device, TCSANOW, &raw);
  Reader drain(modem.master);
  const std::string text = AnsiMegabyte();
  uint64_t sent = 0, writes = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < text.size();) {
      ssize_t n = write(device, text.data() + at, std::min<size_t>(128 * 1024, text.size() - at));
      ++writes;
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    sent += text.size();
    drain.AwaitTotal(sent);
  }
  close(device);
  state.SetBytesProcessed(static_cast<int64_t>(sent));
  state.counters["writes_per_KiB"] = static_cast<double>(writes) / (static_cast<double>(sent) / 1024);
}
BENCHMARK(WriteLoopToPty)->Name("cat_write_loop_1MiB")->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 KiB pasted at once while the door takes the bytes one by one as a key
// wait does, sleeping on the wake descriptor whenever none waits: every byte
// must arrive, in order.
void ReceivePaste(benchmark::State& state) {
  Modem modem;
  if (PortOpen(1, 38400) != 0 || PortSetFormat(0, 8) != 0) {
    state.SkipWithError("cannot open the pty as COM1");
    return;
  }
  std::string paste;
  for (size_t i = 0; paste.size() < 100 * 1024; ++i) paste += static_cast<char>((i * 31) % 256);
  uint64_t received = 0;
  double arrived = 0, whole = 1;
  for (auto _ : state) {
    std::thread caller([&] {
      for (size_t at = 0; at < paste.size();) {
        ssize_t n = write(modem.master, paste.data() + at, paste.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
    });
    received += paste.size();
    std::string taken;
    while (taken.size() < paste.size()) {
      for (int byte; (byte = PortReadByte()) >= 0;) taken += static_cast<char>(byte);
      // All of it taken from the line, yet less arrived: the rest was lost.
      if (taken.size() < paste.size() && PortAwaitReceived(received, std::chrono::milliseconds(0)) && PortRxEmpty())
        break;
      pollfd wake{PortWakeFd(), POLLIN, 0};
      if (taken.size() < paste.size()) poll(&wake, 1, 1000);
    }
    caller.join();
    arrived = static_cast<double>(taken.size());
    if (taken != paste) whole = 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(received));
  state.counters["bytes_arrived"] = arrived;
  state.counters["whole_in_order"] = whole;
}
BENCHMARK(ReceivePaste)->Name("ReceivePaste_100KiB")->Unit(benchmark::kMillisecond)->UseRealTime();

// An open port with nothing on the line for one second.
void IdleOpenPort(benchmark::State& state) {
  Modem modem;
  if (PortOpen(1, 38400) != 0 || PortSetFormat(0, 8) != 0) {
    state.SkipWithError("cannot open the pty as COM1");
    return;
  }
  double cpuMicros = 0;
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    getrusage(RUSAGE_SELF, &after);
    auto micros = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    cpuMicros = micros(after.ru_utime) - micros(before.ru_utime) + micros(after.ru_stime) - micros(before.ru_stime);
  }
  state.counters["cpu_us_per_idle_s"] = cpuMicros;
}
BENCHMARK(IdleOpenPort)->Name("IdlePort_1s")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
