/*
 * Checks how the door reads keys and ends a call on the time limit or the idle limit, comparing
 * the exact bytes the caller gets. Keys go in through SysopTypes for the local keyboard and
 * CallerTypes for the line, and PollKey, WaitForKey or InputLine takes them out. The tests share
 * the door record and a test clock that moves only when told to or when the door waits, so hours
 * pass at once. An end of the call shows as a thrown ProgramEnd.
 */
#include "door/session/input.h"

#include <gtest/gtest.h>

#include "door/session/door_exit.h"
#include "door/session/program_end.h"
#include "tests/door_fixture.h"

namespace {

// The sequence resets the attributes, then sets bold and the colour, so it does not depend on what
// was sent before.
const std::string kWhite = "\x1b[0;1;37m";
const std::string kRed = "\x1b[0;1;31m";
const std::string kYellow = "\x1b[0;1;33m";
const std::string kFarewell = "\r\n\r\nReturning to MY BOARD.\r\n";

class InputTest : public DoorFixture {
 protected:
  // Moves the test clock to seconds after the door started.
  void At(int seconds) { TestClockAdvance((seconds - SecondsSinceStart()) * 1000LL); }

  // The length of the buffer is the limit that InputLine keeps to, and the answer replaces the
  // blanks: most 2 and the keys "123" and Enter give "12".
  std::string Answer(size_t most) {
    std::string buffer(most, ' ');
    InputLine(buffer);
    return buffer;
  }
};

TEST(MinutesLeftTest, RoundsHalvesToEven) {
  const struct {
    int allowed, extra, elapsed, left;
  } cases[] = {
      {10, 0, 0, 10},  {10, 0, 270, 6},  // 5.5 goes to the even 6
      {10, 0, 271, 5}, {10, 0, 90, 8},   // 8.5 goes to 8
      {10, 0, 570, 0},                   // 0.5 goes to 0
      {10, 0, 569, 1}, {10, 5, 0, 15},  {10, -15, 0, -5}, {60, 0, 3600, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MinutesLeftAt(c.allowed, c.extra, c.elapsed), c.left) << c.allowed << " " << c.extra << " " << c.elapsed;
}

TEST_F(InputTest, TimeLimitWarnsOnceThenEnds) {
  door.caller.minutesAllowed = 10;
  At(270);
  CheckTime();
  EXPECT_EQ(door.minutesLeft, 6);
  EXPECT_EQ(TimeWarningState(), TimeWarning::Armed);
  EXPECT_EQ(CallerReceived(), "");
  At(271);
  CheckTime();
  EXPECT_EQ(door.minutesLeft, 5);
  EXPECT_EQ(TimeWarningState(), TimeWarning::Given);
  // CallerReceived returns only what came since its last call. Reading the warning here lets the
  // empty result at 400 seconds prove that no second one was sent.
  EXPECT_EQ(CallerReceived(), "\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n");
  EXPECT_NE(ConversationText().find("You Have Less Than 5 Minutes Left!"), std::string::npos);
  At(400);
  CheckTime();
  EXPECT_EQ(CallerReceived(), "");  // once per call
  // Ten minutes more after the warning bring no second warning.
  SysopTypes("\x1b[A\x1b[A");
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(PollKey(), 0);
  CheckTime();
  EXPECT_EQ(door.extraMinutes, 10);
  // Each Up adds 5 minutes and gives the poll no key. 20 minutes less 400 seconds is 800 s, or
  // 13.3 minutes, which rounds to 13.
  EXPECT_EQ(door.minutesLeft, 13);
  // With the ten minutes still granted, 570 seconds would leave 10.5 minutes and the call would go
  // on. Without them 30 seconds are left, which round to 0.
  door.extraMinutes = 0;
  At(570);
  EXPECT_THROW(CheckTime(), ProgramEnd);
  EXPECT_EQ(door.minutesLeft, 0);
  EXPECT_EQ(CallerReceived(), kRed + "\r\n\r\nYour Time Has Expired!\r\n" + kYellow + kYellow + kFarewell);
}

TEST_F(InputTest, LocalModeNeverWarnsButTimeStillRunsOut) {
  door.localOnly = true;
  door.caller.minutesAllowed = 10;
  At(300);
  CheckTime();
  EXPECT_EQ(door.minutesLeft, 5);
  // Five minutes left would bring the warning to a remote caller, but in local mode the state does
  // not even reach Armed.
  EXPECT_EQ(TimeWarningState(), TimeWarning::NotArmed);
  EXPECT_EQ(ConversationText().find("5 Minutes"), std::string::npos);
  At(570);
  EXPECT_THROW(CheckTime(), ProgramEnd);
  EXPECT_NE(ConversationText().find("Your Time Has Expired!"), std::string::npos);
  EXPECT_EQ(CallerReceived(), "");
}

TEST_F(InputTest, TheTimeCheckRestsDuringAChat) {
  door.caller.minutesAllowed = 1;
  door.chatActive = true;
  At(3600);
  // An hour has gone by with one minute allowed, so outside a chat this call would throw
  // ProgramEnd.
  CheckTime();
  EXPECT_EQ(TimeWarningState(), TimeWarning::NotArmed);
  door.chatActive = false;
}

// A key past the limit is neither kept nor echoed, and a backspace is echoed as "\b \b" only when
// there is something to erase. Trailing blanks are echoed but cut from the answer, while leading
// ones stay. Some key strings are split because a hex escape takes in all hex digits after it:
// "\x7f" followed by 5 in one literal would be a single escape.
TEST_F(InputTest, InputLineCases) {
  const struct {
    size_t most;
    std::string keys;
    bool mixed, graphics;
    std::string answer, echoed;
  } cases[] = {
      {2, "123\r", false, true, "12", kWhite + "12\r\n"},
      {2,
       "1\x7f"
       "5\r",
       false, true, "5", kWhite + "1\b \b5\r\n"},
      {8, "\r", false, true, "", kWhite + "\r\n"},
      {8, "\x7f\b\r", false, false, "", "\r\n"},  // backspace at the start sends nothing
      {8, "news\r", false, false, "NEWS", "NEWS\r\n"},
      {8, "news\r", true, false, "news", "news\r\n"},
      {8, "\x1bOPa\x1b[21;5~b\x1b\r", false, false, "AB", "AB\r\n"},  // F1, Ctrl-F10, ESC ignored
      {8,
       "\x1b"
       "ab\x1bX\x1b"
       "1c\r",
       true, false, "bc", "bc\r\n"},  // Alt-A, Alt-X, Alt-1 ignored
      {8,
       "a\tb\x01"
       "c\xe9\x7e\r",
       false, false, "ABC~", "ABC~\r\n"},
      {8, "  a \r", false, false, "  A", "  A \r\n"},
      {3, "abc\x7f\x7f\x7f\x7fxy\r", false, false, "XY", "ABC\b \b\b \b\b \bXY\r\n"},
  };
  // The rows share one door, so each must use up its keys and have its echo read, or the rest
  // would show up in the next row.
  for (const auto& c : cases) {
    door.mixedCase = c.mixed;
    door.caller.graphicsMode = c.graphics;
    SysopTypes(c.keys);
    EXPECT_EQ(Answer(c.most), c.answer) << c.keys;
    EXPECT_EQ(CallerReceived(), c.echoed) << c.keys;
  }
}

TEST_F(InputTest, InputLineEchoesOnTheLocalScreen) {
  door.localOnly = true;
  door.caller.graphicsMode = false;
  LocalWrite("Name? ");
  SysopTypes(
      "ab\x7f"
      "c\r");
  EXPECT_EQ(Answer(10), "AC");
  EXPECT_EQ(ScreenLine(1), "Name? AC");
  EXPECT_EQ(ConsoleCursor().line, 2);
  EXPECT_EQ(CallerReceived(), "");
}

TEST_F(InputTest, TheCallersBytesComeBeforeLocalKeys) {
  SysopTypes("\x1b[11~z");
  // The length is given because the NUL inside the literal would otherwise end the string after
  // "ab".
  CallerTypes(std::string("ab\0c", 4));
  EXPECT_EQ(PollKey(), 'A');
  EXPECT_EQ(PollKey(), 'B');
  EXPECT_EQ(PollKey(), 0);  // a NUL from the caller counts as nothing
  EXPECT_EQ(PollKey(), 'C');
  EXPECT_EQ(PollKey(), 315);  // F1 only once the line is quiet
  EXPECT_EQ(PollKey(), 'Z');
  EXPECT_EQ(PollKey(), 0);
  door.chatActive = true;
  CallerTypes("q");
  // During a chat the key keeps its case, where the polls above turned letters into capitals.
  EXPECT_EQ(PollKey(), 'q');
  door.chatActive = false;
}

TEST_F(InputTest, SysopKeysInThePoll) {
  // F5 and F10 have tests of their own (the shell, the chat).
  SysopTypes("\x1b[21;5~\x1b[F\x1b[6~\x1b[H\x1b[A\x1b[B\x1b[B");
  EXPECT_EQ(PollKey(), 359);  // Ctrl-F10 passes
  // The keys come back in the order typed: End puts the list of function keys in row 24, Page Down
  // changes row 25, and Home brings back the normal status.
  EXPECT_EQ(PollKey(), kStatusChanged);
  EXPECT_FALSE(StatusNormalShown());
  EXPECT_EQ(ScreenLine(24), "            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat");
  EXPECT_EQ(PollKey(), kStatusChanged);
  EXPECT_EQ(ScreenLine(25).substr(0, 7), " Pwrd :");
  EXPECT_EQ(PollKey(), kStatusChanged);
  EXPECT_TRUE(StatusNormalShown());
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(door.extraMinutes, 5);
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(PollKey(), 0);
  // One Up and two Downs make 5 - 5 - 5 = -5, so the extra minutes may go below zero.
  EXPECT_EQ(door.extraMinutes, -5);
}

TEST_F(InputTest, StatusKeysDuringInputResendTheInputColour) {
  SysopTypes("a\x1b[Fb\r");
  EXPECT_EQ(Answer(5), "AB");
  // The End key between the letters is no part of the answer, but InputLine sends white again
  // before it echoes the B.
  EXPECT_EQ(CallerReceived(), kWhite + "A" + kWhite + "B\r\n");
}

TEST_F(InputTest, DownArrowPastTheLimitEndsTheCall) {
  for (int i = 0; i < 12; ++i) SysopTypes("\x1b[B");
  // The twelve arrows take 12 * 5 = 60 minutes, and even the poll that takes the last one still
  // returns 0. The call ends at the next poll, with no key waiting.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(door.extraMinutes, -60);
  EXPECT_THROW(PollKey(), ProgramEnd);
  EXPECT_NE(CallerReceived().find("Your Time Has Expired!"), std::string::npos);
}

TEST_F(InputTest, F8ThrowsTheCallerOut) {
  SysopTypes("\x1b[19~");
  EXPECT_THROW(PollKey(), ProgramEnd);
  EXPECT_EQ(CallerReceived(), kRed + "\r\n\r\nReturning You To The BBS\r\n\x07" + kYellow + kFarewell);
  EXPECT_EQ(SecondsSinceStart(), 3);  // two seconds, then the door exit's one
}

TEST_F(InputTest, NoAnswerFor240SecondsEndsTheCall) {
  SysopTypes("ab");
  // There is no Enter among the keys, so InputLine goes on waiting until the idle check throws.
  EXPECT_THROW(Answer(8), ProgramEnd);
  // Typing does not reset the limit: the end comes at 241 s, then 2 s and the exit's 1 s.
  EXPECT_EQ(SecondsSinceStart(), 241 + 2 + 1);
  EXPECT_EQ(CallerReceived(),
            kWhite + "AB" + kRed + "\r\n\r\nNo Response In 4 Minutes!\r\n\x07" + kYellow + kYellow + kFarewell);
}

TEST_F(InputTest, AnswersWithin240SecondsNeverTimeOut) {
  // The idle count starts over from one answer to the next. If it ran on, the second answer, at
  // 400 seconds, would already be too late.
  for (int answer = 0; answer < 5; ++answer) {
    TestClockAdvance(200 * 1000);
    SysopTypes("y\r");
    EXPECT_EQ(Answer(1), "Y");
  }
  EXPECT_EQ(SecondsSinceStart(), 1000);
  door.idleStart = SecondsNow() - 240;
  CheckIdle();  // exactly 240 seconds is still within the limit
}

TEST_F(InputTest, FreezeGivesTheMinutesBack) {
  // Frozen seconds are rounded to minutes with halves going to the even one: 90 s is 1.5 and gives
  // 2, 150 s is 2.5 and gives 2 as well, 30 s gives 0.
  const struct { int seconds, minutes; } cases[] = {{420, 7}, {90, 2}, {150, 2}, {30, 0}, {29, 0}, {31, 1}};
  for (const auto& c : cases) {
    door.extraMinutes = 0;
    // Starting the door anew in each row keeps time from earlier rows out of minutesLeft.
    door.doorStart = SecondsNow();
    CheckTime();
    int before = door.minutesLeft;
    FreezeStart();
    TestClockAdvance(c.seconds * 1000LL);
    FreezeEnd();
    EXPECT_EQ(door.extraMinutes, c.minutes) << c.seconds;
    if (c.seconds == 420) {
      EXPECT_EQ(door.minutesLeft, before);  // a 7-minute shell costs nothing
    }
  }
}

TEST_F(InputTest, OnlyAWaitWithTheIdleCheckEndsAfter240Seconds) {
  const struct {
    IdleCheck idle;
    int endsAt;
    const char* message;
  } cases[] = {
      {IdleCheck::On, 241, "No Response In 4 Minutes!"},
      {IdleCheck::Off, 3570, "Your Time Has Expired!"},  // the time check still runs: 0.5 minutes round to none
  };
  for (const auto& c : cases) {
    TestClockSet({2024, 5, 6, 14, 2, 0});
    door.doorStart = door.idleStart = SecondsNow();
    // Stays 0 if the wait returns without ending the call, which then fails the row.
    int32_t endedAt = 0;
    try {
      WaitForKey(c.idle);
    } catch (const ProgramEnd&) {
      // The pauses on the way out move the clock before ProgramEnd gets here, so the time of the
      // last check is taken, not the current time.
      endedAt = TimeCheckedAt() - door.doorStart;
    }
    EXPECT_EQ(endedAt, c.endsAt) << c.message;
    EXPECT_NE(CallerReceived().find(c.message), std::string::npos) << c.message;
    PortUseDevice(portEnd_);  // the door exit let the port go
  }
}

TEST_F(InputTest, AWaitEndsWithTheFirstKey) {
  SysopTypes("\x1b[Ax");  // Up gives the poll nothing, then a key
  EXPECT_EQ(WaitForKey(IdleCheck::Off), 'X');
  EXPECT_EQ(door.extraMinutes, 5);
  SysopTypes("\x1b[F");
  // A status change counts as a key here and ends the wait, unlike the Up arrow.
  EXPECT_EQ(WaitForKey(IdleCheck::On), kStatusChanged);
}

// The order is the reverse of PollKey's, which takes the caller's bytes first. A local key without
// a character hides the caller's byte, so the result is 0 although "z" is waiting.
TEST_F(InputTest, PeekInputTakesNothing) {
  const struct {
    const char* local;
    const char* caller;
    int peeked;
  } cases[] = {
      {"q", "z", 'q'},     // a local key first, its character as typed
      {"\x1b[A", "z", 0},  // a local key without a character
      {"", "z", 'z'},      // else the caller's byte
      {"", "", 0},         // nothing at all
  };
  for (const auto& c : cases) {
    SysopTypes(c.local);
    CallerTypes(c.caller);
    EXPECT_EQ(PeekInput(), c.peeked) << c.local << c.caller;
    EXPECT_EQ(PeekInput(), c.peeked) << "peeked again: " << c.local << c.caller;
    // Peeking left the input in place, so both queues are emptied before the next row; a negative
    // result means there is nothing more.
    while (TakeLocalKey() >= 0) {
    }
    while (PortReadByte() >= 0) {
    }
  }
}

TEST_F(InputTest, WhatTheDoorSentReachesTheCallerBeforeItWaitsForAKey) {
  PrintText("Your choice? ");
  char chunk[64];
  EXPECT_LT(read(callerEnd_, chunk, sizeof chunk), 0) << "held while the door has more to send";
  CallerAnswers({"y"});
  EXPECT_EQ(WaitForKey(IdleCheck::On), 'Y');
  ssize_t got = read(callerEnd_, chunk, sizeof chunk);
  // A failed read gives -1, which must not become a huge length, so it counts as an empty string.
  EXPECT_EQ(std::string(chunk, got > 0 ? static_cast<size_t>(got) : 0), "Your choice? ");
}

TEST_F(InputTest, WaitingBlocksUntilAKeyOrTheNextSecond) {
  TestClockSet({2024, 5, 6, 14, 2, 0}, 300);
  WaitForKeyOrSecond();
  // The wait runs from 14:02:00.300 to the start of the next second, not for a whole second.
  EXPECT_EQ(ClockMillisToNextSecond(), 1000);  // moved to 14:02:01.000
  EXPECT_EQ(ClockNow().second, 1);
  SysopTypes("k");
  WaitForKeyOrSecond();
  EXPECT_EQ(ClockNow().second, 1);  // a waiting key: back at once
  // The wait only noticed the key and left it for the poll to take.
  EXPECT_EQ(PollKey(), 'K');
}

}  // namespace
