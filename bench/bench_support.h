#pragma once
// What several benchmarks share: sample ANSI text and a full conference's
// entries, a reader that drains a line as fast as it can, a loopback TCP pair,
// what cat does, the real program's path and a process's CPU time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/entry_layout.h"
#include "app/entry_store.h"

constexpr size_t kMiB = 1024 * 1024;
// How long the idle benchmarks watch the program wait at a prompt.
constexpr int kIdleSeconds = 10;

// Returns an ANSI file of bytes: colours, cursor moves, CP437 art, CR LF line ends, no 255.
inline std::string AnsiFile(size_t bytes) {
  std::string file;
  for (int n = 0; file.size() < bytes; ++n) {
    file += "\x1b[0;1;3" + std::to_string(1 + n % 7) + "m\xc9\xcd\xcd\xcd\xbb News entry " + std::to_string(n);
    file += "\x1b[5C\xb0\xb1\xb2\xdb\xb2\xb1\xb0\x1b[3D\x1b[0;36m Posted 01-15-94 \xb3 expires never \xb3\x1b[0m\r\n";
  }
  file.resize(bytes);
  return file;
}

// Reads fd as fast as it can on a thread of its own and counts what arrived.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd), chunk_(256 * 1024), thread_([this] { Run(); }) {}
  ~Reader() {
    stop_ = true;
    thread_.join();
  }
  // Waits until total bytes have arrived in all, or the line has ended.
  void AwaitTotal(uint64_t total) {
    std::unique_lock<std::mutex> guard(lock_);
    arrived_.wait(guard, [&] { return got_ >= total || ended_; });
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      ssize_t n = read(fd_, chunk_.data(), chunk_.size());
      std::lock_guard<std::mutex> guard(lock_);
      if (n <= 0) {
        ended_ = true;
        arrived_.notify_all();
        return;
      }
      got_ += static_cast<uint64_t>(n);
      arrived_.notify_all();
    }
  }
  int fd_;
  std::vector<char> chunk_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable arrived_;
  uint64_t got_ = 0;
  bool ended_ = false;
  std::thread thread_;
};

// Returns a loopback TCP listener and its port.
inline std::pair<int, int> TcpListener() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  return {listener, ntohs(address.sin_port)};
}

// Returns a loopback TCP connection: {the door's end, the client's end};
// setUpClient (when given) sets the client's socket up before it connects.
inline std::pair<int, int> TcpPair(void (*setUpClient)(int) = nullptr) {
  auto [listener, port] = TcpListener();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (setUpClient) setUpClient(client);
  connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int doorEnd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return {doorEnd, client};
}

// Returns the CPU seconds all of pid's threads have run, to the nanosecond
// (the scheduler's count; /proc/PID/stat counts whole clock ticks).
inline double RunSeconds(pid_t pid) {
  uint64_t nanoseconds = 0;
  std::error_code failed;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    uint64_t ran = 0;
    if (std::ifstream(task.path() / "schedstat") >> ran) nanoseconds += ran;
  }
  return static_cast<double>(nanoseconds) / 1e9;
}

// Returns the CPU the process pid used while it waited seconds, in per cent of one core.
inline double IdleCpuPercent(pid_t pid, int seconds) {
  const double before = RunSeconds(pid);
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return 100.0 * (RunSeconds(pid) - before) / wall;
}

// Returns the path of the program, which sits beside the benchmarks in the build directory.
inline std::string ProgramPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "noticor").string();
}

// What cat does: read() the file 128 KiB at a time and write() each piece to
// a blocking descriptor; returns the writes made. Where the door has made the
// descriptor it shares with the host non-blocking, it waits for room as a
// blocking write would.
inline uint64_t Cat(const std::string& name, int fd) {
  static char buffer[128 * 1024];
  uint64_t writes = 0;
  const int file = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  for (ssize_t got; file >= 0 && (got = read(file, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      ssize_t n = write(fd, buffer + at, static_cast<size_t>(got - at));
      ++writes;
      pollfd room{fd, POLLOUT, 0};
      if (n < 0 && errno == EAGAIN && poll(&room, 1, -1) == 1) continue;
      if (n <= 0) break;
      at += n;
    }
  }
  if (file >= 0) close(file);
  return writes;
}

// Writes both copies of entries typed entries of 20 body lines each (styles 1
// and 2 alternating) under entryPrefix, as the add command leaves them.
inline void WriteTypedEntries(const std::string& entryPrefix, int entries) {
  static const std::vector<std::string> colours = {"\x1b[31;1m", "\x1b[32;1m", "\x1b[33;1m", "\x1b[34;1m",
                                                   "\x1b[35;1m"};
  TypedEntry entry{"00-00-00", "03-15-25", "A title of some ordinary length", {}};
  for (int line = 0; line < 20; ++line)
    entry.body.push_back("Body line " + std::to_string(line) + " of a news entry, filled out to a fair width.");
  for (int n = 1; n <= entries; ++n) {
    const int style = n % 2 + 1;
    std::ofstream(entryPrefix + "." + EntryNumberText(n), std::ios::binary | std::ios::trunc)
        << EntryFileBytes(PlainCopyLines(entry, style));
    std::ofstream(entryPrefix + "G." + EntryNumberText(n), std::ios::binary | std::ios::trunc)
        << EntryFileBytes(GraphicsCopyLines(entry, style, colours));
  }
}

// Reads fd until wanted has come or timeoutMillis have passed; returns the
// bytes read, -1 when wanted did not come. What came before wanted is dropped
// from seen as it goes (a display of megabytes keeps only a tail); what came
// after it stays for the next call.
inline int64_t ReceiveUntil(int fd, std::string& seen, std::string_view wanted, int timeoutMillis) {
  static thread_local std::vector<char> chunk(256 * 1024);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  int64_t received = 0;
  for (;;) {
    const size_t found = seen.find(wanted);
    if (found != std::string::npos) {
      seen.erase(0, found + wanted.size());
      return received;
    }
    if (seen.size() >= wanted.size()) seen.erase(0, seen.size() - wanted.size() + 1);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -1;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got <= 0) return -1;
    seen.append(chunk.data(), static_cast<size_t>(got));
    received += got;
  }
}

// Reads count bytes from fd within timeoutMillis; false when they did not all come.
inline bool ReceiveBytes(int fd, uint64_t count, int timeoutMillis) {
  static thread_local std::vector<char> chunk(256 * 1024);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (uint64_t got = 0; got < count;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) < 0) return false;
    if (ready.revents == 0) continue;
    const ssize_t n = read(fd, chunk.data(), std::min<uint64_t>(chunk.size(), count - got));
    if (n <= 0) return false;
    got += static_cast<uint64_t>(n);
  }
  return true;
}
