#include "door/session/door_exit.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include "door/session/program_end.h"
#include "tests/door_fixture.h"

namespace {

class DoorExitTest : public DoorFixture {};

TEST_F(DoorExitTest, Texts) {
  EXPECT_EQ(FarewellText(), "\r\n\r\nReturning to MY BOARD.\r\n");
  EXPECT_EQ(ErrorText(62), "\r\n\r\nError in Module ZADADAV. Error # =  62\r\n\r\n");
  EXPECT_EQ(ErrorText(6), "\r\n\r\nError in Module ZADADAV. Error # =  6\r\n\r\n");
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
    PortUseDevice(portEnd_);
    door.caller.graphicsMode = c.graphics;
    door.localOnly = c.onlyLocal;
    int32_t before = SecondsNow();
    EXPECT_THROW(DoorExit(), ProgramEnd);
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

TEST_F(DoorExitTest, ErrorHandlerShowsTheNumberLocallyOnly) {
  DrawStatus(StatusView::Normal);
  std::string status = ScreenLine(24);
  PrintLine("text the caller saw");
  CallerReceived();
  int32_t before = SecondsNow();
  EXPECT_THROW(ErrorHandler(62), ProgramEnd);
  EXPECT_EQ(SecondsNow() - before, 5);
  EXPECT_EQ(CallerReceived(), "");
  EXPECT_EQ(ScreenLine(1), "");
  EXPECT_EQ(ScreenLine(3), "Error in Module ZADADAV. Error # =  62");
  EXPECT_EQ(ConversationText().find("text the caller saw"), std::string::npos);
  EXPECT_EQ(ScreenLine(24), status);
  EXPECT_FALSE(PortIsOpen());
}

TEST(ErrorNumberTest, UnexpectedFailuresMapToTheClosestNumber) {
  EXPECT_EQ(ErrorNumberOf(std::bad_alloc()), 7);
  EXPECT_EQ(ErrorNumberOf(std::out_of_range("x")), 9);
  EXPECT_EQ(ErrorNumberOf(std::length_error("x")), 14);
  EXPECT_EQ(ErrorNumberOf(std::overflow_error("x")), 6);
  EXPECT_EQ(ErrorNumberOf(std::system_error(std::make_error_code(std::errc::io_error))), 57);
  EXPECT_EQ(ErrorNumberOf(std::invalid_argument("x")), 5);
  int number = 0;
  try {
    RunTimeError(53);
  } catch (const DoorError& error) {
    number = error.number;
  }
  EXPECT_EQ(number, 53);
}

}  // namespace
