/*
 * Brings calls to an end by farewell, lost carrier and run-time error, then checks what reached
 * the caller, what the local screen model shows and how far the test clock moved. These endings
 * throw ProgramEnd, so a test expects the exception and afterwards looks at the state left behind.
 * Line numbers on the screen count from a freshly reset screen, which makes leading line ends
 * visible. Waits are checked through a hook on the clock's sleep, which records what both sides
 * already had when the wait began.
 */
#include "door/session/door_exit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <new>
#include <stdexcept>
#include <system_error>

#include "door/console/renderer.h"
#include "door/port/port.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/program_end.h"
#include "tests/door_fixture.h"

namespace {

class DoorExitTest : public DoorFixture {};

TEST_F(DoorExitTest, Texts) {
  EXPECT_EQ(FarewellText(), "\r\n\r\nReturning to MY BOARD.\r\n");
  // Two blanks stand before the number whatever its width, so 62 and 6 start in the same column:
  // the number is not right-aligned.
  EXPECT_EQ(ErrorText(RunTimeErrorNumber{62}), "\r\n\r\nError in Module ZADADAV. Error # =  62\r\n\r\n");
  EXPECT_EQ(ErrorText(RunTimeErrorNumber{6}), "\r\n\r\nError in Module ZADADAV. Error # =  6\r\n\r\n");
}

TEST_F(DoorExitTest, DoorExitSaysFarewellPausesAndEnds) {
  const struct {
    bool graphics, onlyLocal;
    std::string sent;
  } cases[] = {
      {true, false, "\x1b[0;1;33m\r\n\r\nReturning to MY BOARD.\r\n"},
      {false, false, "\r\n\r\nReturning to MY BOARD.\r\n"},
      {true, true, ""},
  };
  for (const auto& c : cases) {
    ScreenReset();
    // The exit in the case before closed the port, so the port is given the line again; the
    // descriptor itself belongs to the fixture, which closes it in TearDown.
    PortUseDevice(portEnd_);
    door.caller.graphicsMode = c.graphics;
    door.localOnly = c.onlyLocal;
    int32_t before = SecondsNow();
    EXPECT_THROW(DoorExit(), ProgramEnd);
    // The one-second pause also holds for the local-only case, where nothing is sent.
    EXPECT_EQ(SecondsNow() - before, 1);
    EXPECT_EQ(CallerReceived(), c.sent);
    EXPECT_EQ(ScreenLine(3), "Returning to MY BOARD.");
    EXPECT_FALSE(PortIsOpen());
    EXPECT_FALSE(consoleScreen.limited);
  }
}

TEST_F(DoorExitTest, LostCarrierSendsNothing) {
  EXPECT_THROW(LostCarrier(), ProgramEnd);
  EXPECT_TRUE(door.localOnly);
  EXPECT_EQ(CallerReceived(), "");
  EXPECT_EQ(ScreenLine(3), "Lost Carrier!");
  EXPECT_EQ(ScreenLine(7), "Returning to MY BOARD.");
  EXPECT_FALSE(PortIsOpen());
}

TEST_F(DoorExitTest, AHangUpEndsTheCallAtTheNextSendOrWait) {
  const struct {
    const char* what;
    void (*run)();
  } cases[] = {
      {"a line sent", [] { PrintLine("after the hang-up"); }},
      {"a bell sent", [] { SendByteToCaller(7); }},
      {"an answer awaited",
       [] {
         std::string answer(8, ' ');
         InputLine(answer);
       }},
      {"a flush before a wait",
       [] {
         PortSendText("held");
         ShowBothSides();
       }},
  };
  for (const auto& c : cases) {
    // A socket pair of its own for each case, because the hang-up is made by closing the caller's
    // end.
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
    PortUseDevice(line[0]);
    // The ending in the case before left the door local-only, and such a door would not touch the
    // line.
    door.localOnly = false;
    ScreenReset();
    close(line[1]);
    // The count asked for is out of reach, so the wait cannot end by success. Waiting here lets
    // the port notice the hang-up first; without it the outcome would depend on timing.
    ASSERT_FALSE(PortAwaitReceived(UINT64_MAX, std::chrono::seconds(10))) << "the hang-up is seen";
    const int32_t before = SecondsNow();
    EXPECT_THROW(c.run(), ProgramEnd) << c.what;
    EXPECT_EQ(SecondsNow() - before, 0) << c.what
                                        << ": no farewell pause with nobody to read it, no wait for an answer";
    EXPECT_EQ(ScreenLine(3), "Lost Carrier!") << c.what;
    EXPECT_EQ(ConversationText().find("after the hang-up"), std::string::npos) << c.what;
    EXPECT_TRUE(door.localOnly) << c.what;
    EXPECT_FALSE(PortIsOpen()) << c.what;
    close(line[0]);
  }
}

// What the caller's end and the sysop's terminal held when the test clock last slept.
std::string callerHadAtSleep, terminalHadAtSleep;
// The sleep hook captures nothing, so the descriptors it reads and the text it collects pass
// through these globals.
int callerEndAtSleep = -1, terminalAtSleep = -1;

// Returns what fd holds now, without waiting.
std::string Drain(int fd) {
  std::string got;
  char chunk[4096];
  // Stops at the first read that gives no bytes, so fd must be non-blocking; on a blocking one
  // this would hang once the data ran out.
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<size_t>(n));
  return got;
}

TEST_F(DoorExitTest, APauseOrASleepShowsBothSidesBeforeItWaits) {
  const struct {
    const char* what;
    void (*wait)();
  } cases[] = {
      {"a pause", [] { PauseCall(1); }},
      {"a sleep", [] { SleepCall(55); }},
  };
  for (const auto& c : cases) {
    int terminal[2];
    ASSERT_EQ(pipe(terminal), 0);
    fcntl(terminal[0], F_SETFL, O_NONBLOCK);
    RendererAssumeSize(25, 80);
    RendererUseOutput(terminal[1]);
    // Attaching an output may bring a repaint, so it is flushed and thrown away before the text
    // under test is printed.
    ConsoleFlush();
    Drain(terminal[0]);
    callerEndAtSleep = callerEnd_;
    terminalAtSleep = terminal[0];
    callerHadAtSleep.clear();
    terminalHadAtSleep.clear();
    // Replaces the fixture's key script hook. Text is appended, so with several sleeps in one wait
    // the caller's text must still arrive exactly once.
    TestClockOnSleep([] {
      callerHadAtSleep += Drain(callerEndAtSleep);
      terminalHadAtSleep += Drain(terminalAtSleep);
    });
    PrintText("before-the-wait");
    c.wait();
    EXPECT_EQ(callerHadAtSleep, "before-the-wait") << c.what;
    // A search, not an equality, since the terminal also gets the renderer's control sequences.
    EXPECT_NE(terminalHadAtSleep.find("before-the-wait"), std::string::npos) << c.what;
    RendererUseOutput(-1);
    close(terminal[0]);
    close(terminal[1]);
  }
}

TEST_F(DoorExitTest, ErrorHandlerShowsTheNumberLocallyOnly) {
  DrawStatus(StatusView::Normal);
  std::string status = ScreenLine(24);
  PrintLine("text the caller saw");
  // Discards what the caller has had so far, so that the empty result below speaks for the error
  // handler alone.
  CallerReceived();
  int32_t before = SecondsNow();
  EXPECT_THROW(ErrorHandler(RunTimeErrorNumber{62}), ProgramEnd);
  EXPECT_EQ(SecondsNow() - before, 5);
  EXPECT_EQ(CallerReceived(), "");
  // The conversation area is cleared before the message appears, while the status line below it
  // stays as it was.
  EXPECT_EQ(ScreenLine(1), "");
  EXPECT_EQ(ScreenLine(3), "Error in Module ZADADAV. Error # =  62");
  EXPECT_EQ(ConversationText().find("text the caller saw"), std::string::npos);
  EXPECT_EQ(ScreenLine(24), status);
  EXPECT_FALSE(PortIsOpen());
}

// out_of_range, length_error and invalid_argument share the base logic_error, and overflow_error
// and system_error share runtime_error. Each has its own number here, so a mapping that tested a
// base class first would fail.
TEST(ErrorNumberTest, UnexpectedFailuresMapToTheClosestNumber) {
  EXPECT_EQ(static_cast<int>(ErrorNumberOf(std::bad_alloc())), 7);
  EXPECT_EQ(static_cast<int>(ErrorNumberOf(std::out_of_range("x"))), 9);
  EXPECT_EQ(static_cast<int>(ErrorNumberOf(std::length_error("x"))), 14);
  EXPECT_EQ(static_cast<int>(ErrorNumberOf(std::overflow_error("x"))), 6);
  EXPECT_EQ(static_cast<int>(ErrorNumberOf(std::system_error(std::make_error_code(std::errc::io_error)))), 57);
  EXPECT_EQ(static_cast<int>(ErrorNumberOf(std::invalid_argument("x"))), 5);
  int number = 0;
  try {
    // The number travels inside the thrown DoorError; if nothing were thrown, number would stay 0
    // and the check would fail.
    RunTimeError(RunTimeErrorNumber{53});
  } catch (const DoorError& error) {
    number = static_cast<int>(error.number);
  }
  EXPECT_EQ(number, 53);
}

}  // namespace
