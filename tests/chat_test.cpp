/*
 * Runs the sysop chat against scripted keys and compares the exact bytes the caller gets, the
 * local screen lines and the door's counters. Keys are queued first, Chat() then runs until ESC or
 * Ctrl-X ends it, and only afterwards are the results read. The later tests cover what the chat
 * shares with the rest of the door: MORE prompts, the shell, the time left and a line input that
 * it interrupts.
 */
#include "door/session/chat.h"

#include <gtest/gtest.h>

#include <string>

#include "door/session/dos_shell.h"
#include "door/session/paging.h"
#include "tests/door_fixture.h"

namespace {

const std::string kCyan = "\x1b[0;1;36m";
const std::string kGreen = "\x1b[0;1;32m";
const std::string kWhite = "\x1b[0;1;37m";
const std::string kYellow = "\x1b[0;1;33m";
const std::string kGreeting = kCyan + "\r\n\r\nHi, This is SYSOP\r\n\r\n\a";

// Each unit steps back, writes a blank over the character and steps back again, as a backspace
// alone would leave the character on the screen.
std::string Erase(int count) {
  std::string units;
  for (int i = 0; i < count; ++i) units += "\b \b";
  return units;
}

class ChatTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    door.sysopName = "SYSOP";
  }

  // Runs a chat in which the caller types typed, then ESC alone; returns
  // what the caller received between the greeting and the chat's end.
  std::string CallerChats(const std::string& typed) {
    // ESC goes in a chunk of its own because it ends the chat only when no byte waits behind it.
    CallerAnswers({typed, "\x1b"});
    Chat();
    std::string received = CallerReceived();
    // The chat's end shows as the typist's colour once more, white for the caller, and then the
    // door's yellow.
    const std::string tail = kWhite + kYellow;
    EXPECT_EQ(received.substr(0, kGreeting.size()), kGreeting);
    EXPECT_GE(received.size(), kGreeting.size() + kWhite.size() + tail.size());
    EXPECT_EQ(received.substr(received.size() - tail.size()), tail);
    EXPECT_EQ(received.substr(kGreeting.size(), kWhite.size()), kWhite);
    return received.substr(kGreeting.size() + kWhite.size(),
                           received.size() - kGreeting.size() - kWhite.size() - tail.size());
  }

  // Returns the screen line that the greeting's last line break leaves the chat on, plus offset.
  static std::string ChatLine(int offset) { return ScreenLine(5 + offset); }
};

// 72 characters: twelve words and their blanks.
const std::string kTwelveWords = [] {
  std::string words;
  for (int i = 0; i < 12; ++i) words += "hello ";
  return words;
}();

TEST_F(ChatTest, WordWrapCases) {
  // A line holds 76 characters and the 77th key wraps it. Twelve words take 72, so "worl" fills
  // the line and "d" makes the chat erase those 4 and write "world" on the next. In the third case
  // 66 + 7 - 3 + 6 characters make 76, and the "6" moves the word "abcx12345", hence 9 erasures.
  // The local first line ends at 71 characters in the first case because its last blank does not
  // count as text.
  const struct {
    const char* what;
    std::string typed;
    std::string echoed;     // what the caller gets back
    std::string firstLine;  // the local chat line, then the one below it
    std::string secondLine;
    int column;  // chatColumn afterwards
  } cases[] = {
      {"the unfinished word moves to the next line", kTwelveWords + "world",
       kTwelveWords + "worl" + Erase(4) + "\r\nworld", kTwelveWords.substr(0, 71), "world", 5},
      {"a blank on a full line starts a new one", kTwelveWords + "worl a", kTwelveWords + "worl\r\na",
       kTwelveWords + "worl", "a", 1},
      {"the word less what backspace took back", std::string(66, 'x') + " abcdef\b\b\bx123456",
       std::string(66, 'x') + " abcdef" + Erase(3) + "x12345" + Erase(9) + "\r\nabcx123456", std::string(66, 'x'),
       "abcx123456", 10},
      {"a line without blanks moves only the last character", std::string(77, 'z'), std::string(76, 'z') + "\r\nz",
       std::string(76, 'z'), "z", 1},
      {"Enter on a full line only ends it", kTwelveWords + "worl\r", kTwelveWords + "worl\r\n", kTwelveWords + "worl",
       "", 0},
      {"DEL erases as backspace does", "Hx\x7fi\r", "Hx" + Erase(1) + "i\r\n", "Hi", "", 0},
      {"backspace at the start of a line does nothing", "\b\x7fok", "ok", "ok", "", 2},
      {"code page 437 graphics are echoed", "\x82t\xe1", "\x82t\xe1", "\x82t\xe1", "", 3},
  };
  for (const auto& c : cases) {
    ScreenReset();
    SetConsoleCursor({1, 1});
    EXPECT_EQ(CallerChats(c.typed), c.echoed) << c.what;
    EXPECT_EQ(ChatLine(0), c.firstLine) << c.what;
    EXPECT_EQ(ChatLine(1), c.secondLine) << c.what;
    EXPECT_EQ(ChatColumn(), c.column) << c.what;
  }
}

// After the first wrap the word "world" with its 71 letters fills the entire second line, so there
// is no blank to break at and only the "r" moves down.
TEST_F(ChatTest, AWrappedLineWrapsAgainAtItsOwn76Characters) {
  // "world" opens the new line, so 71 more characters fill it.
  EXPECT_EQ(CallerChats(kTwelveWords + "world" + std::string(71, 'q') + "r"),
            kTwelveWords + "worl" + Erase(4) + "\r\nworld" + std::string(71, 'q') + "\r\nr");
  EXPECT_EQ(ChatLine(1), "world" + std::string(71, 'q'));
  EXPECT_EQ(ChatLine(2), "r");
}

TEST_F(ChatTest, WrapsAndEntersCountAsLines) {
  // A page much longer than the four lines counted here keeps a page boundary out of the test.
  door.caller.pageLength = 100;
  PagingStartCall();
  // The greeting's line, two wraps and one Enter.
  CallerChats(std::string(77, 'a') + std::string(75, 'b') + "c\r");
  // The 77th "a" wraps and opens line two; 75 more letters fill it and the "c" wraps again. Ending
  // the chat adds no line.
  EXPECT_EQ(PagingLineCount(), 4);
  EXPECT_TRUE(ChatWordBuffer().empty());
  EXPECT_FALSE(door.chatActive);
}

// At namespace scope so that the starter, a lambda without captures, can set it. It begins true,
// so the test fails if the starter never runs.
bool moreEnabledInShell = true;

TEST_F(ChatTest, MorePromptsRestDuringAChatAndComeBackAfterIt) {
  PagingEnableMore(true);
  // With one line to a page, nearly any line end would bring up a prompt if prompts were still on.
  door.caller.pageLength = 1;
  // F5 in the chat: the shell's notices end lines at page boundaries.
  DosShellUseStarter([] { moreEnabledInShell = PagingMoreEnabled(); });
  SysopAnswers({"\x1b[15~", "\x18"});
  Chat();
  // The starter is shared state and would otherwise stay in place for later tests.
  DosShellUseStarter(nullptr);
  EXPECT_FALSE(moreEnabledInShell);
  EXPECT_EQ(CallerReceived().find("MORE"), std::string::npos);
  EXPECT_TRUE(PagingMoreEnabled());
}

TEST_F(ChatTest, TheCallersEscEndsTheChatOnlyWhenItIsTheLastByteWaiting) {
  // Two bytes wait behind the ESC, so it is dropped without an echo and "ok" is chat text. Ctrl-X
  // in the next chunk ends the chat.
  CallerAnswers({"\x1bok", "\x18"});
  Chat();
  EXPECT_EQ(CallerReceived(), kGreeting + kWhite + "ok" + kWhite + kYellow);
  // Both chunks were used, which shows that the chat went on past the ESC.
  EXPECT_EQ(AnswersLeft(), 0u);
}

TEST_F(ChatTest, TheSysopTypesInGreenWithLettersAsTyped) {
  SysopAnswers({"Hi\rx", "\x1b"});
  Chat();
  EXPECT_EQ(CallerReceived(), kGreeting + kGreen + "Hi\r\nx" + kGreen + kYellow);
  EXPECT_EQ(ChatLine(0), "Hi");
  EXPECT_EQ(ChatLine(1), "x");
}

TEST_F(ChatTest, F10InsideAChatStartsNoSecondOne) {
  // The sequence in the middle is F10. It must vanish from the echo and bring no second greeting.
  SysopAnswers({"a\x1b[21~b", "\x18"});
  Chat();
  EXPECT_EQ(CallerReceived(), kGreeting + kGreen + "ab" + kGreen + kYellow);
}

TEST_F(ChatTest, ATenMinuteChatLeavesTheMinutesLeftAsTheyWere) {
  door.caller.minutesAllowed = 30;
  TestClockAdvance(5 * 60 * 1000);
  CheckTime();
  const int before = door.minutesLeft;
  ASSERT_EQ(before, 25);
  // Ten minutes of silence, one clock second per wait, the sysop ending it in the last.
  for (int second = 1; second < 600; ++second) SysopAnswers({""});
  SysopAnswers({"\x18"});
  Chat();
  EXPECT_EQ(SecondsSinceStart(), 15 * 60);
  // The chat's minutes are credited to the call: 30 allowed + 10 extra - 15 gone leaves the 25
  // from before. The idle time starts again at the chat's end, so the silence is not held against
  // the caller.
  EXPECT_EQ(door.extraMinutes, 10);
  EXPECT_EQ(door.minutesLeft, before);
  EXPECT_EQ(door.idleStart, SecondsNow());
}

TEST_F(ChatTest, TheTimeCheckRestsUntilTheChatEnds) {
  // Two minutes left, a five-minute chat: the call goes on.
  door.caller.minutesAllowed = 2;
  door.localOnly = true;
  for (int second = 1; second < 300; ++second) SysopAnswers({""});
  SysopAnswers({"\x18"});
  Chat();
  // 299 empty waits and the last make five minutes, and 2 + 5 - 5 leaves 2. Without the credit the
  // call would be three minutes over its time.
  EXPECT_EQ(door.extraMinutes, 5);
  EXPECT_EQ(door.minutesLeft, 2);
  EXPECT_EQ(CallerReceived(), "");
}

TEST_F(ChatTest, F10DuringALineInputEndsItAsEnterAfterTheChat) {
  CallerTypes("ab");
  SysopTypes("\x1b[21~");
  SysopAnswers({"hey", "\x18"});
  std::string buffer(10, ' ');
  InputLine(buffer);
  EXPECT_EQ(buffer, "AB");
  EXPECT_FALSE(door.chatActive);
  // Outside the chat, typed letters are put in capitals: "ab" is echoed as "AB" before the
  // greeting, while the sysop's "hey" stays as typed. The closing line end belongs to the input,
  // which returns what it held when F10 came.
  EXPECT_EQ(CallerReceived(), kWhite + "AB" + kGreeting + kGreen + "hey" + kGreen + kYellow + "\r\n");
}

}  // namespace
