// A caller's paste far larger than the port's ring, at line inputs and in the
// line editor, on a pty (the serial path) and on a telnet connection (the
// DOOR32 path): it must arrive whole and in order, however the line splits it.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "door/port/receive_ring.h"
#include "door/session/door_exit.h"
#include "door/session/program_end.h"
#include "tests/adding_fixture.h"
#include "tests/caller_line.h"

namespace {

using Lines = std::vector<std::string>;

constexpr size_t kPasteBytes = 100 * 1024;

enum class Line { Serial, Telnet };

const char* LineName(Line line) { return line == Line::Serial ? "pty on COM1" : "telnet connection"; }

// Returns the keys of lines as the caller's terminal sends them: each line ended
// by CR on a serial line; on telnet with 255 doubled, ended by CR LF, CR NUL or
// CR alone in turn, and commands among the keys now and then (a no-op, an
// option the door refuses once, a subnegotiation).
std::string Typed(Line line, const Lines& lines) {
  static const std::string kCommands[] = {"\xff\xf1", "\xff\xfd\x18", "\xff\xfa\x18\x01\xff\xf0", ""};
  static const std::string kEnters[] = {std::string("\r\n"), std::string("\r\0", 2), std::string("\r")};
  std::string keys;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (line == Line::Serial) {
      keys += lines[i] + "\r";
      continue;
    }
    for (char byte : lines[i]) {
      keys += byte;
      if (byte == '\xff') keys += byte;
    }
    keys += kEnters[i % 3] + kCommands[i % 7 < 3 ? i % 7 : 3];
  }
  return keys;
}

// Returns the paste's line number: the number, then printable text of a length from line to line up to most.
std::string PastedLine(size_t number, size_t most) {
  std::string text = std::to_string(number) + ":";
  const size_t length = text.size() + number * 37 % (most - text.size());
  for (size_t k = 0; text.size() < length; ++k) text += static_cast<char>('!' + (number * 7 + k) % 94);
  return text;
}

class PasteTest : public AddingFixture {
 protected:
  void SetUp() override {
    AddingFixture::SetUp();
    // Each wait the paste catches up with costs a second of the test clock: a week leaves room for all.
    door.caller.minutesAllowed = 7 * 24 * 60;
    // A caller with a page length, as DOOR32.SYS gives: in non-stop mode every
    // line break takes a waiting key and drops it, a paste's as any other.
    door.caller.pageLength = 23;
    CheckTime();
  }

  void TearDown() override {
    caller_.reset();
    AddingFixture::TearDown();
    for (int fd : {lineDoorEnd_, lineCallerEnd_})
      if (fd >= 0) close(fd);
    unsetenv("NOTICOR_COM1");
  }

  // Puts the door on a line of that kind and starts the caller pasting keys into it.
  void CallerPastes(Line line, const std::string& keys) {
    caller_.reset();
    PortUseDevice(-1);
    for (int fd : {lineDoorEnd_, lineCallerEnd_})
      if (fd >= 0) close(fd);
    lineDoorEnd_ = -1;
    if (line == Line::Serial) {
      lineCallerEnd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(lineCallerEnd_, 0);
      ASSERT_EQ(grantpt(lineCallerEnd_), 0);
      ASSERT_EQ(unlockpt(lineCallerEnd_), 0);
      setenv("NOTICOR_COM1", ptsname(lineCallerEnd_), 1);
      ASSERT_EQ(PortOpen(1, 38400), 0);
      ASSERT_EQ(PortSetFormat(0, 8), 0);
    } else {
      std::tie(lineDoorEnd_, lineCallerEnd_) = TcpPair();
      ASSERT_EQ(PortUseConnection(lineDoorEnd_, HandedConnection::Telnet), 0);
    }
    pastedBytes = keys.size();
    TestClockOnSleep(AwaitPastedBytes);
    caller_ = std::make_unique<PastingCaller>(lineCallerEnd_, keys);
  }

  // Returns all the caller has received, once the door's last send has arrived.
  std::string CallerSaw() {
    const std::string kEnd = "<end of the door's output>";
    PortSendText(kEnd);
    PortFlush();
    return caller_->ArrivedUpTo(kEnd);
  }

  // The door found nothing to read while part of the paste is still on its
  // way through the kernel: it waits for it in real time, not on the test clock.
  static void AwaitPastedBytes() {
    if (PortIsOpen() && !PortCarrierLost() && !PortAwaitReceived(pastedBytes, std::chrono::milliseconds(0))) {
      pollfd wake{PortWakeFd(), POLLIN, 0};
      poll(&wake, 1, 10000);
    }
    KeyScript::DeliverNext();
  }

  // Runs the door's part of a test; false when it ended the call instead, as a
  // prompt does that waits out its limit for keys that went missing.
  template <typename Body>
  static bool CallStaysOn(Body body) {
    try {
      body();
      return true;
    } catch (const ProgramEnd&) {
      return false;
    }
  }

  // Returns the index of the first line where a and b differ, or "none".
  static std::string FirstDifference(const Lines& a, const Lines& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i]) return std::to_string(i) + ": " + a[i] + " | " + b[i];
    return a.size() == b.size() ? "none"
                                : "the counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  }

  static inline uint64_t pastedBytes = 0;
  std::unique_ptr<PastingCaller> caller_;
  int lineDoorEnd_ = -1, lineCallerEnd_ = -1;
};

TEST_F(PasteTest, APasteAtLineInputsArrivesWholeAndInOrder) {
  for (Line line : {Line::Serial, Line::Telnet}) {
    SCOPED_TRACE(LineName(line));
    Lines pasted;
    for (size_t bytes = 0; bytes < kPasteBytes; bytes += pasted.back().size() + 1)
      pasted.push_back(PastedLine(pasted.size(), 60));
    CallerPastes(line, Typed(line, pasted));
    door.mixedCase = true;
    Lines answers;
    ASSERT_TRUE(CallStaysOn([&] {
      for (size_t i = 0; i < pasted.size(); ++i) {
        std::string buffer(60, ' ');
        InputLine(buffer);
        answers.push_back(buffer);
      }
    })) << "the call ended after "
        << answers.size() << " answers of " << pasted.size();
    EXPECT_TRUE(answers == pasted) << "first difference at " << FirstDifference(answers, pasted);
    EXPECT_TRUE(PortAwaitReceived(pastedBytes, std::chrono::milliseconds(0))) << "the whole paste was taken";
    EXPECT_TRUE(PortRxEmpty()) << "and nothing beyond it";
    std::string echoed;
    for (const std::string& answer : pasted) echoed += answer + "\r\n";
    std::string seen = CallerSaw();
    if (line == Line::Telnet) {
      // Among the echoes, the one refusal of the option the client asked for again and again.
      const size_t refusal = seen.find("\xff\xfc\x18");
      ASSERT_NE(refusal, std::string::npos);
      seen.erase(refusal, 3);
      EXPECT_EQ(seen.find('\xff'), std::string::npos) << "refused once only";
    }
    EXPECT_NE(seen.find(echoed), std::string::npos) << "every key echoed once, in order";
  }
}

// The paste answers a whole addition: style, title and date, 29 body lines,
// over a thousand edits at the command prompt, a line continued and one more
// typed (with a 255 byte in it), then S.
TEST_F(PasteTest, APasteIntoTheLineEditorArrivesWholeAndInOrder) {
  int number = 0;
  for (Line line : {Line::Serial, Line::Telnet}) {
    SCOPED_TRACE(LineName(line));
    Lines body, keys = {"1", "Pasted", ""}, edits;
    for (size_t n = 1; n <= 29; ++n) body.push_back(PastedLine(n, 53));
    keys.insert(keys.end(), body.begin(), body.end());
    keys.push_back("");
    // Edit texts hold no letter: a key lost ahead of one shows in the body instead of running a command.
    for (size_t edit = 1; Typed(line, keys).size() < kPasteBytes; ++edit) {
      const size_t target = edit * 11 % body.size();
      edits.push_back(std::to_string(edit) + std::string(edit % 40 + 5, '-') + "#" + std::to_string(target + 1));
      keys.insert(keys.end(), {"E", std::to_string(target + 1), edits.back()});
      body[target] = edits.back();
    }
    keys.insert(keys.end(), {"C", "+more", "Line 30 typed after C \xff.", "", "S"});
    body.back() += "+more";
    body.push_back("Line 30 typed after C \xff.");
    CallerPastes(line, Typed(line, keys));
    ASSERT_TRUE(CallStaysOn(AddNews)) << "the call ended in the middle of the addition";
    ASSERT_EQ(news.entryCount, ++number);
    const Lines saved = SavedBody(number);
    EXPECT_TRUE(saved == body) << "first difference at " << FirstDifference(saved, body);
    EXPECT_TRUE(PortAwaitReceived(pastedBytes, std::chrono::milliseconds(0))) << "the whole paste was taken";
    EXPECT_TRUE(PortRxEmpty()) << "and nothing beyond it";
    // Each edit's text is echoed after its line number, in the order typed.
    const std::string seen = CallerSaw();
    size_t at = 0;
    for (const std::string& text : edits) {
      at = seen.find(": " + text + "\r\n", at);
      ASSERT_NE(at, std::string::npos) << "the echo of edit " << text;
    }
  }
}

TEST_F(PasteTest, AHangUpWhileAFullRingHoldsAPasteBackEndsTheCallAtTheNextKey) {
  for (Line line : {Line::Serial, Line::Telnet}) {
    SCOPED_TRACE(LineName(line));
    door.localOnly = false;
    ScreenReset();
    CallerPastes(line, std::string(3 * kReceiveRingSize, 'x'));
    ASSERT_TRUE(PortAwaitReceived(kReceiveRingSize - 1, std::chrono::seconds(10)));
    caller_.reset();
    close(std::exchange(lineCallerEnd_, -1));
    ASSERT_FALSE(PortAwaitReceived(UINT64_MAX, std::chrono::seconds(10))) << "the hang-up is seen";
    std::string buffer(60, ' ');
    EXPECT_THROW(InputLine(buffer), ProgramEnd);
    EXPECT_EQ(buffer, std::string(60, ' ')) << "no key of the held paste is taken";
    EXPECT_NE(ConversationText().find("Lost Carrier!"), std::string::npos);
  }
}

}  // namespace
