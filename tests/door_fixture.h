#pragma once
// A door in a test: the local keyboard on a pipe, the caller's line on a
// socket pair, the local screen model, the test clock, and the door-wide
// values reset to a caller with an hour left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "door/console/keyboard.h"
#include "door/console/renderer.h"
#include "door/console/screen.h"
#include "door/port/port.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/session.h"
#include "door/session/status.h"
#include "door/system/clock.h"

// Keys that arrive only when the door waits: each clock sleep delivers the
// next chunk, so a prompt gets its answer and output before it gets none.
struct KeyScript {
  std::deque<std::pair<int, std::string>> chunks;  // the descriptor to write to, the bytes
  int delivered = 0;
  // What happens while the door waits for chunk k (from 0), just before it is
  // delivered; with any given, each chunk is held by the port before the door
  // looks again, so that the door waits at the prompt of the next one.
  std::map<int, std::function<void()>> before;

  static KeyScript& Current() {
    static KeyScript script;
    return script;
  }
  static void DeliverNext() {
    KeyScript& script = Current();
    if (script.chunks.empty()) return;
    auto [fd, bytes] = script.chunks.front();
    script.chunks.pop_front();
    if (auto action = script.before.find(script.delivered); action != script.before.end()) action->second();
    ++script.delivered;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (!script.before.empty() && PortDevice() >= 0) {
      ASSERT_TRUE(PortAwaitAllReceived(std::chrono::seconds(10)));
    }
  }
};

class DoorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    TestClockSet({2024, 5, 6, 14, 2, 0});
    SessionStart();
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    keyboardReader_ = keys[0];
    keyboardWriter_ = keys[1];
    KeyboardUseDevice(keyboardReader_);
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
    portEnd_ = line[0];
    callerEnd_ = line[1];
    fcntl(callerEnd_, F_SETFL, O_NONBLOCK);
    PortUseDevice(portEnd_);
    door.caller.minutesAllowed = 60;
    door.caller.portNumber = 1;
    door.caller.graphicsMode = true;
    door.bbsName = "MY BOARD";
    door.idleStart = door.doorStart;
    DrawStatus(StatusView::Normal);
    KeyScript::Current() = KeyScript{};
    TestClockOnSleep(KeyScript::DeliverNext);
  }

  void TearDown() override {
    KeyboardUseDevice(-1);
    PortUseDevice(-1);
    close(keyboardReader_);
    close(keyboardWriter_);
    close(portEnd_);
    close(callerEnd_);
    ResetSession();
  }

  // The sysop types bytes at the local keyboard.
  void SysopTypes(const std::string& bytes) {
    ASSERT_EQ(write(keyboardWriter_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The caller types bytes on the serial line; returns once the port's receive
  // thread holds them, as a caller's keys are held by the time the door looks.
  void CallerTypes(const std::string& bytes) {
    ASSERT_EQ(write(callerEnd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (PortDevice() == portEnd_) {
      ASSERT_TRUE(PortAwaitAllReceived(std::chrono::seconds(10)));
    }
  }

  // The caller types each chunk when the door next waits, one chunk per wait.
  void CallerAnswers(std::initializer_list<std::string> chunks) {
    for (const std::string& chunk : chunks) KeyScript::Current().chunks.push_back({callerEnd_, chunk});
  }

  // The sysop types each chunk at the local keyboard when the door next waits.
  void SysopAnswers(std::initializer_list<std::string> chunks) {
    for (const std::string& chunk : chunks) KeyScript::Current().chunks.push_back({keyboardWriter_, chunk});
  }

  // Returns the number of scripted chunks not yet delivered.
  static size_t AnswersLeft() { return KeyScript::Current().chunks.size(); }

  // Returns what the caller has received since the last call, once the port
  // has written what it holds, as the door's next wait would.
  std::string CallerReceived() {
    PortFlush();
    return CallerBytesArrived();
  }

  // Returns what has reached the caller's end so far, without asking the port
  // to write what it holds (safe from another thread than the door's).
  std::string CallerBytesArrived() {
    std::string received;
    char chunk[4096];
    ssize_t got;
    while ((got = read(callerEnd_, chunk, sizeof chunk)) > 0) received.append(chunk, static_cast<size_t>(got));
    return received;
  }

  // Returns local screen line 1-25 as its glyphs, trailing blanks removed.
  static std::string ScreenLine(int line) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(ConsoleCell(line, column).glyph);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // Returns the conversation area (lines 1-23), one line per text line.
  static std::string ConversationText() {
    std::string text;
    for (int line = 1; line <= kConversationLines; ++line) text += ScreenLine(line) + "\n";
    return text;
  }

  // Returns the seconds the test clock has moved since the door started.
  static int SecondsSinceStart() { return SecondsNow() - door.doorStart; }

  int keyboardReader_ = -1, keyboardWriter_ = -1, portEnd_ = -1, callerEnd_ = -1;
};
