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
    hostDirectory = directory.path();
    lockDirectory.clear();
    callerRecord = CallerRecord{};
    callerRecord.userName = "LEFT OVER";
    warningState = 2;
    mixedCase = true;
    lineCount = 7;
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
    EXPECT_THROW(DoorStart(), ProgramEnd) << message;
    EXPECT_EQ(SecondsNow(), before) << "start-up errors end without a pause";
    for (int line = 1; line <= kConversationLines; ++line)
      if (ScreenLine(line) == message) return line;
    return 0;
  }

  TempDirectory directory;
};

TEST_F(DoorStartTest, LocalModeStartsWithNoHostFiles) {
  hostType = 2;
  hostDirectory.clear();
  TestClockSet({2024, 5, 6, 14, 2, 59});
  DoorStart();
  EXPECT_EQ(doorStart, SecondsNow());
  EXPECT_EQ(timeNow, doorStart);
  EXPECT_EQ(logonClock, "14:02");
  EXPECT_EQ(callerRecord.userName, "LOCAL SYSOP");
  EXPECT_TRUE(localOnly);
  EXPECT_TRUE(graphicsMode);
  EXPECT_EQ(lineCount, 0);
  EXPECT_EQ(warningState, 0);
  EXPECT_FALSE(mixedCase);
  EXPECT_TRUE(statusNormal);
  // Only the status lines show; the cursor waits at the top left.
  EXPECT_EQ(ConversationText(), std::string(kConversationLines, '\n'));
  EXPECT_EQ(ScreenLine(24), StatusLine(StatusView::Normal, 24, "14:02"));
  EXPECT_EQ(ConsoleCell(24, 1).attribute, 0x70);
  EXPECT_EQ(ConsoleCursor().line, 1);
  EXPECT_EQ(ConsoleCursor().column, 1);
  EXPECT_TRUE(ConsoleCursorShown());
  EXPECT_TRUE(ConversationLimited());
  EXPECT_EQ(ConsoleAttribute(), 0x0e);  // bright yellow
}

TEST_F(DoorStartTest, DoorSysWithCom0RunsWithoutAPort) {
  hostType = 0;
  WriteGapConfig();
  WriteDoorSys("COM0:");
  DoorStart();
  EXPECT_TRUE(localOnly);
  EXPECT_EQ(callerRecord.userName, "JOHN SMITH");
  EXPECT_FALSE(PortIsOpen());
}

TEST_F(DoorStartTest, StartUpErrorsAreShownAndEndAtOnce) {
  const struct {
    int type;
    bool gapConfig, doorSys, pcboardDat, pcboardSys;
    const char* portLine;
    const char* message;
  } cases[] = {
      {0, false, true, false, false, "COM0:", "Could Not Read GAPBBS.CNF"},
      {0, true, false, false, false, "COM0:", "Could Not Read DOOR.SYS"},
      {0, true, true, false, false, "COM3:", "Could Not Initialize Communications Port"},
      {0, true, true, false, false, "COM1:", "Could Not Initialize Communications Port"},
      {1, false, false, false, true, "", "Could Not Read PCBOARD.DAT"},
      {1, false, false, true, false, "", "Could Not Read PCBOARD.SYS"},
  };
  for (const auto& c : cases) {
    TempDirectory fresh;
    hostDirectory = fresh.path();
    hostType = c.type;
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
  hostType = 1;
  WriteBytes(directory / "PCBOARD.DAT", "PCBoard Version 15.0\r\n");
  EXPECT_EQ(EndsShowing("Wrong Version Of PCBOARD.DAT!"), 2);
}

TEST_F(DoorStartTest, ACutShortDropFileIsARunTimeError) {
  hostType = 0;
  WriteGapConfig();
  WriteDoorSys("COM0:", 20);
  int number = 0;
  try {
    DoorStart();
  } catch (const DoorError& error) {
    number = error.number;
  }
  EXPECT_EQ(number, 62);
}

TEST_F(DoorStartTest, ReadHostLines) {
  const struct {
    const char* third;
    int type;
  } cases[] = {{"1", 1}, {"2", 2}, {"7", 0}, {"0", 0}, {"1,x", 1}, {" 2.4", 2}, {"", 0}, {"PCB", 0}};
  for (const auto& c : cases) {
    WriteBytes(directory / "door.cfg", "/bbs/host \r\n My Board\r\n" + std::string(c.third) + "\r\nLINE 4\r\n");
    ReadHostLines(directory / "door.cfg");
    EXPECT_EQ(hostDirectory, "/bbs/host ");
    EXPECT_EQ(bbsName, " My Board");
    EXPECT_EQ(hostType, c.type) << c.third;
    std::string line;
    EXPECT_TRUE(configurationFile.ReadLine(line));
    EXPECT_EQ(line, "LINE 4");
    configurationFile.Close();
  }
  ConsoleReset();
  int32_t before = SecondsNow();
  EXPECT_THROW(ReadHostLines(directory / "missing.cfg"), ProgramEnd);
  EXPECT_EQ(SecondsNow() - before, 5);
  EXPECT_EQ(ScreenLine(1).find("Could Not Read " + (directory / "missing.cfg")), 0u);
}

}  // namespace
