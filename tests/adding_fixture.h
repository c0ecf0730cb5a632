#pragma once
// An addition in a test: a call on a conference of a temporary directory
// (the menu fixture), the configured colours and default style set, and ways
// to script the answers and read the entry that was saved.
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/add_news.h"
#include "app/entry_layout.h"
#include "tests/menu_fixture.h"

class AddingFixture : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    news.settings.defaultStyle = "1";
    for (int i = 1; i <= 5; ++i) news.settings.Colour(i) = "\x1b[3" + std::to_string(i) + ";1m";
    door.caller.userName = "JOHN DOE";
    // An editor echoes every key in a send of its own: the caller's side is
    // read all the time, so a long session never fills the socket.
    ASSERT_EQ(pipe(stopDrain_), 0);
    drain_ = std::thread([this] {
      pollfd sources[2] = {{callerEnd_, POLLIN, 0}, {stopDrain_[0], POLLIN, 0}};
      while (poll(sources, 2, -1) > 0 && !(sources[1].revents & POLLIN)) TakeWaiting();
    });
  }

  void TearDown() override {
    if (!startDirectory_.empty()) {
      EXPECT_EQ(chdir(startDirectory_.c_str()), 0);
    }
    if (drain_.joinable()) {
      ASSERT_EQ(write(stopDrain_[1], "x", 1), 1);
      drain_.join();
      close(stopDrain_[0]);
      close(stopDrain_[1]);
    }
    MenuFixture::TearDown();
  }

  // Returns what the caller has received since the last call, once the port
  // has written what it holds, as the door's next wait would.
  std::string CallerReceived() {
    PortFlush();
    TakeWaiting();
    std::lock_guard<std::mutex> guard(receivedLock_);
    return std::exchange(received_, {});
  }

  // Makes the conference's directory the current one (as the door's) until the test ends: import names are short.
  void DoorRunsInConferenceDirectory() {
    if (startDirectory_.empty()) startDirectory_ = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }

  // The caller types each chunk when the door next waits.
  void Script(const std::vector<std::string>& chunks) {
    for (const std::string& chunk : chunks) KeyScript::Current().chunks.push_back({callerEnd_, chunk});
  }

  // Adds a style 1 entry titled "Title" that never expires: the body typed as
  // typing (its keys in one chunk), then one chunk per answer in commands; S saves unless it is among them.
  void AddStyleOne(const std::string& typing, const std::vector<std::string>& commands = {"s\r"}) {
    Script({"1\r", "Title\r", "\r", typing});
    Script(commands);
    AddNews();
  }

  // Returns the lines of path split at CR LF; a last line without one is returned marked "<no line end>".
  static std::vector<std::string> FileLines(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(bytes.substr(start, end - start));
    if (start < bytes.size()) lines.push_back("<no line end>" + bytes.substr(start));
    return lines;
  }

  // Returns the body of style 1 entry n's plain copy (its lines from line 5, the two blanks taken off).
  static std::vector<std::string> SavedBody(int n) {
    std::vector<std::string> lines = FileLines(PlainName(n));
    std::vector<std::string> body;
    for (size_t i = 4; i < lines.size(); ++i)
      body.push_back(lines[i].substr(0, 2) == "  " ? lines[i].substr(2) : "?" + lines[i]);
    return body;
  }

  static std::string Times(size_t count, char c) { return std::string(count, c); }

 private:
  void TakeWaiting() {
    std::lock_guard<std::mutex> guard(receivedLock_);
    received_ += CallerBytesArrived();
  }

  std::string startDirectory_;
  std::thread drain_;
  int stopDrain_[2] = {-1, -1};
  std::mutex receivedLock_;
  std::string received_;
};
