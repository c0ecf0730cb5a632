#pragma once
// The caller's end of a line in a test: a loopback TCP connection as a board
// hands the door its caller, and a caller who pastes as fast as the line takes
// the bytes while reading everything the door sends, on a thread of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// A TCP server socket listening on a free loopback port, whose address is put in address.
inline int LoopbackListener(sockaddr_in& address) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(listener, 1), 0);
  EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  return listener;
}

// A loopback TCP connection: {door's end, caller's end}.
inline std::pair<int, int> TcpPair() {
  sockaddr_in address{};
  int listener = LoopbackListener(address);
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int doorEnd = accept(listener, nullptr, nullptr);
  close(listener);
  return {doorEnd, caller};
}

// Writes paste into fd as the line takes it (blocked in poll while the line is
// full) and keeps what arrives at fd, until stopped or the line ends.
class PastingCaller {
 public:
  PastingCaller(int fd, std::string paste) : fd_(fd), paste_(std::move(paste)), stop_(eventfd(0, EFD_CLOEXEC)) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
  }
  ~PastingCaller() {
    uint64_t one = 1;
    EXPECT_EQ(write(stop_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    thread_.join();
    close(stop_);
  }
  PastingCaller(const PastingCaller&) = delete;
  PastingCaller& operator=(const PastingCaller&) = delete;

  // Returns everything that has arrived once it holds wanted, or what has
  // arrived when nothing more came for 10 seconds.
  std::string ArrivedUpTo(const std::string& wanted) {
    std::unique_lock<std::mutex> guard(lock_);
    while (arrived_.find(wanted) == std::string::npos && !ended_)
      if (changed_.wait_for(guard, std::chrono::seconds(10)) == std::cv_status::timeout) break;
    return arrived_;
  }

 private:
  void Run() {
    size_t written = 0;
    for (;;) {
      const short wanted = static_cast<short>(POLLIN | (written < paste_.size() ? POLLOUT : 0));
      pollfd sources[2] = {{fd_, wanted, 0}, {stop_, POLLIN, 0}};
      if (poll(sources, 2, -1) < 0) continue;
      if (sources[1].revents) return;
      const short seen = sources[0].revents;
      if (seen & POLLOUT) {
        ssize_t n = write(fd_, paste_.data() + written, paste_.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
      }
      char chunk[16384];
      ssize_t got = (seen & POLLIN) ? read(fd_, chunk, sizeof chunk) : -1;
      std::lock_guard<std::mutex> guard(lock_);
      if (got > 0) arrived_.append(chunk, static_cast<size_t>(got));
      // A line that hung up with nothing left to read (the door let a pty go) ends the caller.
      if (got == 0 || (got < 0 && (seen & (POLLHUP | POLLERR | POLLNVAL)))) ended_ = true;
      changed_.notify_all();
      if (ended_) return;
    }
  }

  int fd_;
  std::string paste_;
  int stop_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::string arrived_;
  bool ended_ = false;
  std::thread thread_;
};
