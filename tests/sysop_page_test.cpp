/*
 * Checks a page of the sysop, which runs out after 30 seconds, is aborted, is answered with a chat
 * or goes on after one. PageSysop runs to its end on keys queued before the call, so they must be
 * queued in the order the page uses them. The tests then compare what the caller received, what
 * the conversation area shows and how many seconds passed.
 */
#include "door/session/sysop_page.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "door/session/paging.h"
#include "tests/door_fixture.h"

namespace {

const std::string kGreen = "\x1b[0;1;32m";
const std::string kYellow = "\x1b[0;1;33m";
// The dot that ends this text comes before the countdown, so a page that runs out shows 31 dots.
const std::string kPageStart =
    "\r\n" + kGreen + "\r\n\r\nPage Ends In 30 Seconds.  [CTRL K] To Abort\r\n" + kYellow + "Paging Sysop .";
const std::string kHint = "SYSOP, Press [Ctrl F10] To Answer Page";
const std::string kNotIn = "\r\n\r\n" + kGreen + "SYSOP is not in at the moment.\r\n" + kYellow + "\r\n";
// After the key, the cursor goes back over the prompt's 28 columns and the line is erased from
// there.
const std::string kAnyKey = std::string(PressAnyKeyText(true)) + "\x1b[28D\x1b[K" + kYellow;

std::string Dots(int count) {
  std::string dots;
  for (int i = 0; i < count; ++i) dots += ".\a";
  return dots;
}

class SysopPageTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    door.sysopName = "SYSOP";
  }

  // A fresh door for the next case of a table.
  void Restart() {
    // GoogleTest sets up once per test, not per table row. Tearing down first keeps the calls
    // paired with its own SetUp before and TearDown after.
    TearDown();
    SetUp();
  }

  // One scripted chunk per second of the page: nothing for the first count.
  void SilentSeconds(int count) {
    for (int i = 0; i < count; ++i) CallerAnswers({""});
  }

  // Returns true when some line of the conversation area reads text.
  static bool Shows(const std::string& text) { return ConversationText().find(text + "\n") != std::string::npos; }
};

TEST_F(SysopPageTest, AnUnansweredPage) {
  const struct {
    const char* what;
    bool localOnly, expert;
    std::string received;
  } cases[] = {
      {"a caller", false, false, kPageStart + Dots(30) + kNotIn + kAnyKey},
      {"an expert", false, true, kPageStart + Dots(30) + kNotIn},
      {"local mode", true, false, ""},
  };
  for (const auto& c : cases) {
    Restart();
    door.localOnly = c.localOnly;
    door.caller.expertMode = c.expert;
    SilentSeconds(30);
    // An expert gets no key prompt, so a key queued for one would stay unused and fail the
    // AnswersLeft check.
    if (!c.expert) SysopAnswers({"x"});
    PageSysop();
    EXPECT_EQ(CallerReceived(), c.received) << c.what;
    // Thirty dots a second apart; the prompt's answer comes in its first second.
    EXPECT_EQ(SecondsSinceStart(), c.expert ? 30 : 31) << c.what;
    EXPECT_EQ(AnswersLeft(), 0u) << c.what;
    EXPECT_TRUE(Shows(kHint)) << c.what;
    EXPECT_TRUE(Shows("Paging Sysop ." + std::string(30, '.'))) << c.what;
    EXPECT_TRUE(Shows("SYSOP is not in at the moment.")) << c.what;
  }
}

TEST_F(SysopPageTest, CtrlKAfterTheFifthDotEndsThePage) {
  const struct {
    const char* what;
    bool fromCaller;
  } cases[] = {{"the caller", true}, {"the sysop", false}};
  for (const auto& c : cases) {
    Restart();
    // The abort key comes in the fifth second, after its dot, so five dots go out and no "not in"
    // line follows.
    SilentSeconds(4);
    if (c.fromCaller) CallerAnswers({"\x0b"});
    else SysopAnswers({"\x0b"});
    PageSysop();
    EXPECT_EQ(CallerReceived(), kPageStart + Dots(5) + "\r\n\r\n") << c.what;
    EXPECT_EQ(SecondsSinceStart(), 5) << c.what;
    EXPECT_TRUE(Shows(kHint)) << c.what;
    EXPECT_TRUE(Shows("Paging Sysop ." + std::string(5, '.'))) << c.what;
  }
}

TEST_F(SysopPageTest, CtrlF10AnswersWithAChat) {
  SilentSeconds(2);
  // Ctrl F10 in the third second, the text typed in the chat, then Ctrl X, which ends it.
  SysopAnswers({"\x1b[21;5~", "Hello", "\x18"});
  PageSysop();
  EXPECT_EQ(CallerReceived(), kPageStart + Dots(3) + "\r\n" + "\x1b[0;1;36m\r\n\r\nHi, This is SYSOP\r\n\r\n\a" +
                                  kGreen + "Hello" + kGreen + kYellow + "\r\n\r\n");
  EXPECT_FALSE(door.chatActive);
  EXPECT_TRUE(Shows("Hello"));
}

TEST_F(SysopPageTest, F10StartsAChatAndThePageGoesOnAfterIt) {
  door.caller.expertMode = true;
  SilentSeconds(9);
  SysopAnswers({"\x1b[21~", "\x18"});
  // The countdown goes on from where it stopped: 10 dots before the chat and 20 after it make the
  // usual 30.
  SilentSeconds(19);
  PageSysop();
  const std::string received = CallerReceived();
  EXPECT_EQ(received.substr(0, kPageStart.size() + Dots(10).size()), kPageStart + Dots(10));
  EXPECT_NE(received.find("Hi, This is SYSOP"), std::string::npos);
  EXPECT_EQ(received.substr(received.size() - Dots(20).size() - kNotIn.size()), Dots(20) + kNotIn);
}

TEST_F(SysopPageTest, ThePageBellRingsTheSysopsTerminalOnEverySecondPass) {
  const struct {
    bool pageBell;
    // With the bell on, 15 of the 30 passes ring 15 times each. The 0 without it shows that the
    // dots' own bells, meant for the caller, do not reach the terminal.
    int bells;
  } cases[] = {{false, 0}, {true, 15 * 15}};
  for (const auto& c : cases) {
    Restart();
    door.caller.pageBell = c.pageBell;
    door.caller.expertMode = true;
    int terminal[2];
    ASSERT_EQ(pipe(terminal), 0);
    // The pipe is read only after the page ends, so it needs room for everything drawn; a write to
    // a full pipe would block the page.
    fcntl(terminal[0], F_SETPIPE_SZ, 1 << 20);
    // The write end is still open during the reading, so a blocking read would wait forever once
    // the pipe is empty.
    fcntl(terminal[0], F_SETFL, O_NONBLOCK);
    RendererAssumeSize(25, 80);
    RendererUseOutput(terminal[1]);
    const int32_t start = SecondsNow();
    PageSysop();
    ConsoleFlush();
    RendererUseOutput(-1);
    std::string drawn;
    char chunk[4096];
    ssize_t got;
    while ((got = read(terminal[0], chunk, sizeof chunk)) > 0) drawn.append(chunk, static_cast<size_t>(got));
    close(terminal[0]);
    close(terminal[1]);
    EXPECT_EQ(static_cast<int>(std::count(drawn.begin(), drawn.end(), '\a')), c.bells) << c.pageBell;
    // The tones of a pass take less than its second: the page still lasts 30.
    EXPECT_EQ(SecondsNow() - start, 30) << c.pageBell;
    // The bell is the terminal's, never a glyph on the screen model.
    EXPECT_EQ(CallerReceived().find("\a\a"), std::string::npos);
    EXPECT_TRUE(Shows("Paging Sysop ." + std::string(30, '.')));
  }
}

}  // namespace
