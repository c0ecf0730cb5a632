#include "door/host/door_start.h"

#include <gtest/gtest.h>

#include "door/session/door_exit.h"
#include "door/session/program_end.h"
#include "tests/door_fixture.h"
#include "tests/test_support.h"

namespace {

class DoorStartTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    PortUseDevice(-1);
    // COM1 and COM2 name no device, whatever serial ports this machine has.
    setenv("NOTICOR_COM1", "/nonexistent/noticor-com1", 1);
    setenv("NOTICOR_COM2", "/nonexistent/noticor-com2", 1);
    host.hostDirectory = directory.path();
    host.bbsName = "MY BOARD";
    door.lockDirectory.clear();
    door.caller = CallerRecord{};
    door.caller.userName = "LEFT OVER";
    door.warningState = 2;
    door.mixedCase = true;
    door.lineCount = 7;
    LocalWrite("old screen");
  }

  void WriteDoorSys(const std::string& portLine, int lines = 31) {
    std::string bytes;
    for (int line = 1; line <= lines; ++line)
      bytes += (line == 1 ? portLine : line == 10 ? std::string("JOHN SMITH") : std::string("1")) + "\r\n";
    WriteBytes(directory / "DOOR.SYS", bytes);
  }

  void WriteGapConfig() { WriteBytes(directory / "GAPBBS.CNF", std::string(258, ' ')); }

  // Runs DoorStart, which must end the program; returns the screen line that holds message, 0 when none.
  int EndsShowing(const std::string& message) {
    int32_t before = SecondsNow();
    EXPECT_THROW(DoorStart(host), ProgramEnd) << message;
    EXPECT_EQ(SecondsNow(), before) << "start-up errors end without a pause";
    for (int line = 1; line <= kConversationLines; ++line)
      if (ScreenLine(line) == message) return line;
    return 0;
  }

  TempDirectory directory;
  HostLines host;  // what the configuration's host lines said
};

TEST_F(DoorStartTest, LocalModeStartsWithNoHostFiles) {
  host.hostType = HostType::Local;
  host.hostDirectory.clear();
  TestClockSet({2024, 5, 6, 14, 2, 59});
  DoorStart(host);
  EXPECT_EQ(door.host.hostType, HostType::Local);
  EXPECT_EQ(door.host.bbsName, "MY BOARD");
  EXPECT_EQ(door.doorStart, SecondsNow());
  EXPECT_EQ(door.timeNow, door.doorStart);
  EXPECT_EQ(door.logonClock, "14:02");
  EXPECT_EQ(door.caller.userName, "LOCAL SYSOP");
  EXPECT_TRUE(door.localOnly);
  EXPECT_TRUE(door.caller.graphicsMode);
  EXPECT_EQ(door.lineCount, 0);
  EXPECT_EQ(door.warningState, 0);
  EXPECT_FALSE(door.mixedCase);
  EXPECT_TRUE(door.statusNormal);
  // Only the status lines show; the cursor waits at the top left.
  EXPECT_EQ(ConversationText(), std::string(kConversationLines, '\n'));
  EXPECT_EQ(ScreenLine(24), StatusLine(StatusView::Normal, 24, "14:02"));
  EXPECT_EQ(ConsoleCell(24, 1).attribute, 0x70);
  EXPECT_EQ(ConsoleCursor().line, 1);
  EXPECT_EQ(ConsoleCursor().column, 1);
  EXPECT_TRUE(ConsoleCursorShown());
  EXPECT_TRUE(consoleScreen.limited);
  EXPECT_EQ(ConsoleAttribute(), 0x0e);  // bright yellow
}

TEST_F(DoorStartTest, DoorSysWithCom0RunsWithoutAPort) {
  host.hostType = HostType::Gap;
  WriteGapConfig();
  WriteDoorSys("COM0:");
  DoorStart(host);
  EXPECT_TRUE(door.localOnly);
  EXPECT_EQ(door.caller.userName, "JOHN SMITH");
  EXPECT_FALSE(PortIsOpen());
}

TEST_F(DoorStartTest, StartUpErrorsAreShownAndEndAtOnce) {
  const struct {
    HostType type;
    bool gapConfig, doorSys, pcboardDat, pcboardSys;
    const char* portLine;
    const char* message;
  } cases[] = {
      {HostType::Gap, false, true, false, false, "COM0:", "Could Not Read GAPBBS.CNF"},
      {HostType::Gap, true, false, false, false, "COM0:", "Could Not Read DOOR.SYS"},
      {HostType::Gap, true, true, false, false, "COM3:", "Could Not Initialize Communications Port"},
      {HostType::Gap, true, true, false, false, "COM1:", "Could Not Initialize Communications Port"},
      {HostType::Pcboard, false, false, false, true, "", "Could Not Read PCBOARD.DAT"},
      {HostType::Pcboard, false, false, true, false, "", "Could Not Read PCBOARD.SYS"},
  };
  for (const auto& c : cases) {
    TempDirectory fresh;
    host.hostDirectory = fresh.path();
    host.hostType = c.type;
    ConsoleReset();
    if (c.gapConfig) WriteBytes(fresh / "GAPBBS.CNF", std::string(258, ' '));
    if (c.doorSys) {
      std::string bytes;
      for (int line = 1; line <= 31; ++line) bytes += (line == 1 ? std::string(c.portLine) : "1") + "\r\n";
      WriteBytes(fresh / "DOOR.SYS", bytes);
    }
    if (c.pcboardDat) {
      std::string bytes = "PCBoard 14.5\r\n";
      for (int line = 2; line <= 90; ++line) bytes += (line == 90 ? "0" : "x") + std::string("\r\n");
      WriteBytes(fresh / "PCBOARD.DAT", bytes);
    }
    if (c.pcboardSys) WriteBytes(fresh / "PCBOARD.SYS", std::string(128, ' '));
    EXPECT_EQ(EndsShowing(c.message), 3) << c.message;  // after CR LF CR LF
  }
}

TEST_F(DoorStartTest, WrongPcboardVersion) {
  host.hostType = HostType::Pcboard;
  WriteBytes(directory / "PCBOARD.DAT", "PCBoard Version 15.0\r\n");
  EXPECT_EQ(EndsShowing("Wrong Version Of PCBOARD.DAT!"), 2);
}

TEST_F(DoorStartTest, ACutShortDropFileIsARunTimeError) {
  host.hostType = HostType::Gap;
  WriteGapConfig();
  WriteDoorSys("COM0:", 20);
  int number = 0;
  try {
    DoorStart(host);
  } catch (const DoorError& error) {
    number = error.number;
  }
  EXPECT_EQ(number, 62);
}

}  // namespace
