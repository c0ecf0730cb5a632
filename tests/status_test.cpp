/*
 * Checks the two status lines below the conversation, first as text and then as drawn. StatusLine
 * builds one line of a view from the shared door state and a clock text passed in; DrawStatus puts
 * both lines on the console screen, and RefreshClock later renews the time shown there. The last
 * test moves a test clock by hand to drive those refreshes.
 */
#include "door/session/status.h"

#include <gtest/gtest.h>

#include "tests/door_fixture.h"

namespace {

class StatusTest : public DoorFixture {
 protected:
  void JohnSmith() {
    door.caller.nodeNumber = 1;
    door.caller.connectSpeed = 2400;
    door.caller.userName = "JOHN SMITH";
    door.caller.lastDateOn = "01/02/93";
    door.caller.timesOn = 12;
    door.caller.securityLevel = 10;
    door.caller.uploads = 3;
    door.caller.downloads = 0;
    door.caller.city = "SPRINGFIELD";
    door.caller.homePhone = "555-1234";
    door.caller.businessPhone = "555-9876";
    door.caller.passwordText = "<Protected>";
    door.caller.subscriptionDate = "12/31/99";
    door.caller.pageLength = 23;
  }
};

TEST_F(StatusTest, TheThreeViewsAsLaidOut) {
  JohnSmith();
  const struct {
    StatusView view;
    int line;
    // The name is padded so that the times start at index 67: 21 characters up to the end of the
    // name, then 46 blanks. Only the second time is the argument; the first comes from elsewhere
    // in the state.
    std::string text;
  } cases[] = {
      {StatusView::Normal, 24, " 1 ( 2400) JOHN SMITH" + std::string(20 + 26, ' ') + "14:02  14:07"},
      {StatusView::Normal, 25, " 01/02/93  TO = 12    Level = 10    U = 3    D = 0      [End]=Keys"},
      {StatusView::KeyHelp, 24, "            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat"},
      {StatusView::KeyHelp, 25, "          [Home] = User Info      [CF10] = Answer Page      [\x18\x19] = Time"},
      {StatusView::CallerInformation, 24,
       " SPRINGFIELD" + std::string(18, ' ') + "   Home : 555-1234   Bus : 555-9876"},
      {StatusView::CallerInformation, 25, " Pwrd : <Protected>      Subscription : 12/31/99       Page : 23"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusLine(c.view, c.line, "14:07"), c.text) << c.line;
  std::string line24 = StatusLine(StatusView::Normal, 24, "14:07");
  EXPECT_EQ(line24.find("14:07"), 74u);  // columns 75-79
}

TEST_F(StatusTest, LocalNegativeAndOverlongValues) {
  door.localOnly = true;
  door.caller.userName = "LOCAL SYSOP";
  door.caller.uploads = -1;
  EXPECT_EQ(StatusLine(StatusView::Normal, 24, "09:00").substr(0, 23), " 0 (Local) LOCAL SYSOP ");
  // The count is right aligned in two characters, so -1 uses up the blank after the equals sign.
  EXPECT_NE(StatusLine(StatusView::Normal, 25, "09:00").find("    U =-1    D = 0"), std::string::npos);

  door.localOnly = false;
  door.caller.nodeNumber = 123;
  door.caller.connectSpeed = 115200;
  door.caller.userName = std::string(40, 'N');
  door.caller.city = std::string(40, 'C');
  std::string line = StatusLine(StatusView::Normal, 24, "09:00");
  // Node and speed outgrow their two and five characters and push the name two columns right; the
  // padding before the times shrinks to make up for it.
  EXPECT_EQ(line.substr(0, 14), "123 (115200) N");
  EXPECT_EQ(line.substr(67), "14:02  09:00");  // the times keep their columns
  EXPECT_EQ(StatusLine(StatusView::CallerInformation, 24, "").substr(0, 33), " " + std::string(29, 'C') + "   ");
}

TEST_F(StatusTest, DrawStatusPaintsGreyLinesAndPutsTheCursorBack) {
  JohnSmith();
  // Moves the cursor along the line, so that a cursor not put back would show.
  LocalWrite("typing here");
  CursorPosition before = ConsoleCursor();
  DrawStatus(StatusView::KeyHelp);
  EXPECT_FALSE(StatusNormalShown());
  EXPECT_EQ(ScreenLine(24), StatusLine(StatusView::KeyHelp, 24, ""));
  EXPECT_EQ(ScreenLine(25), StatusLine(StatusView::KeyHelp, 25, ""));
  // These two bytes are control codes, but here they must land as glyphs, one cell each.
  EXPECT_EQ(ConsoleCell(25, 62).glyph, 0x18);
  EXPECT_EQ(ConsoleCell(25, 63).glyph, 0x19);
  // All 80 columns are checked because the texts are shorter than the line and the rest must be
  // painted too.
  for (int line = 24; line <= 25; ++line)
    for (int column = 1; column <= 80; ++column)
      EXPECT_EQ(ConsoleCell(line, column).attribute, 0x70) << line << "," << column;
  EXPECT_EQ(ConsoleCursor().line, before.line);
  EXPECT_EQ(ConsoleCursor().column, before.column);
  EXPECT_TRUE(ConsoleCursorShown());
  EXPECT_TRUE(consoleScreen.limited);
  EXPECT_EQ(ScreenLine(1), "typing here");
  DrawStatus(StatusView::Normal);
  EXPECT_TRUE(StatusNormalShown());
  EXPECT_EQ(ScreenLine(24), StatusLine(StatusView::Normal, 24, "14:02"));
}

TEST_F(StatusTest, TheClockMovesAtMostOnceAMinute) {
  JohnSmith();
  // Starts at half past the minute to show that a refresh goes by 60 seconds elapsed, not by the
  // minute changing: at 14:03:29 the line still reads 14:02.
  TestClockSet({2024, 5, 6, 14, 2, 30});
  DrawStatus(StatusView::Normal);
  auto clockShown = [] { return ScreenLine(24).substr(74, 5); };
  RefreshClock();  // the first poll only arms the clock
  EXPECT_TRUE(StatusClockArmed());
  TestClockAdvance(59 * 1000);  // 14:03:29
  RefreshClock();
  EXPECT_EQ(clockShown(), "14:02");
  TestClockAdvance(1000);  // 14:03:30: a minute since the last refresh
  RefreshClock();
  EXPECT_EQ(clockShown(), "14:03");
  EXPECT_EQ(ConsoleCell(24, 75).attribute, 0x70);
  DrawStatus(StatusView::KeyHelp);
  TestClockAdvance(120 * 1000);
  RefreshClock();
  EXPECT_EQ(ScreenLine(24), StatusLine(StatusView::KeyHelp, 24, ""));  // the key help stays still
  // Drawing the view takes the current time: 14:03:30 plus 120 seconds is 14:05:30.
  DrawStatus(StatusView::Normal);
  EXPECT_EQ(clockShown(), "14:05");
}

}  // namespace
