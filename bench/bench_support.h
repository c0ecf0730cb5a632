#pragma once
// What several benchmarks share: sample ANSI text, a reader that drains a
// line as fast as it can, a loopback TCP pair, and a process's CPU time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

constexpr size_t kMiB = 1024 * 1024;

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

// Returns the user + system CPU seconds that pid has used.
inline double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t fields = text.rfind(')') + 2;
  long user = 0, system = 0;
  std::sscanf(text.c_str() + fields, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system);
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
