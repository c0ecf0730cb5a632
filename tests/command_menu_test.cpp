/*
 * Runs the command menu against a scripted caller and compares the bytes sent to the terminal. A
 * test queues the answers first, then calls the menu, then reads what the caller received; an
 * answer count of zero at the end shows that each scripted key was asked for. Q returns from the
 * menu after the build question, while QU and a lost caller leave it by a ProgramEnd exception.
 */
#include "app/command_menu.h"

#include <gtest/gtest.h>

#include "app/yes_no.h"
#include "door/session/program_end.h"
#include "door/system/file_operations.h"
#include "tests/menu_fixture.h"

namespace {

// The title and prompt with graphics off. The minutes are part of the text, so comparisons with it
// also fail when the time left is not 60.
const std::string kPrompt = "\r\n(General)\r\n(60 min left) (?)=Help, Noticor Command? ";

class CommandMenuTest : public MenuFixture {};

TEST_F(CommandMenuTest, ThePromptLines) {
  EXPECT_EQ(CommandMenuTitle("General", true), "\x1b[0;1;37m(General)");
  EXPECT_EQ(CommandMenuPrompt(60, true),
            "\x1b[0;1;33m(\x1b[0;1;31m60 min left\x1b[0;1;33m) \x1b[0;1;36m(\x1b[0;1;34m?\x1b[0;1;36m)=Help, "
            "\x1b[0;1;32mNoticor Command? \x1b[0;1;37m");
}

TEST_F(CommandMenuTest, EmptyAndUnknownRepliesThenQuitInLowerCase) {
  // Commands end with Enter, but the last answer has none: the question asked on leaving takes a
  // single key.
  CallerAnswers({"x\r", "\r", "q\r", "n"});
  RunCommandMenu();
  EXPECT_EQ(CallerReceived(), kPrompt + "X\r\n" + "\r\n" +  // no command: one newline
                                  kPrompt + "\r\n" +        // empty: only the prompt's own newline
                                  kPrompt + "Q\r\nCreate NEWS File Now (Enter)=yes? No\r\n");
  EXPECT_EQ(AnswersLeft(), 0u);
}

TEST_F(CommandMenuTest, QuToTheBoard) {
  CallerAnswers({"qu\r", "n"});
  EXPECT_THROW(RunCommandMenu(), ProgramEnd);
  EXPECT_NE(CallerReceived().find("QU\r\nCreate NEWS File Now (Enter)=yes? No\r\n\r\n\r\nReturning to MY BOARD."),
            std::string::npos);
}

TEST_F(CommandMenuTest, AHangUpInTheViewerAfterADeleteLeavesNoGap) {
  for (int n = 1; n <= 3; ++n) WriteEntry(n, "00-00-00", "entry " + std::to_string(n));
  news.entryCount = 3;
  // Views from entry 1, goes on to 2, deletes it, and hangs up at the next question.
  CallerAnswers({"v\r", "\r", "\r", "d\r", "\r", " "});
  SysopAnswers({""});  // nothing typed: the wait in which the caller hangs up
  // The six caller's answers above take places 0 to 5, so 6 is the sysop's empty one. Adding or
  // removing an answer means changing this number. The shutdown closes both directions of the
  // connection.
  KeyScript::Current().before[6] = [this] { shutdown(callerEnd_, SHUT_RDWR); };
  EXPECT_THROW(RunCommandMenu(), ProgramEnd);
  EXPECT_EQ(Files(), (std::vector<std::string>{"GENERAL.001", "GENERAL.002", "GENERALG.001", "GENERALG.002"}))
      << "entry 3 must not stay behind the gap that the delete left";
  // The former entry 3 now carries number 2 with its text unchanged.
  EXPECT_EQ(ReadBytes(PlainName(2)), "00-00-00\r\nentry 3 1\r\nentry 3 2\r\n");
}

TEST_F(CommandMenuTest, TheBuildQuestion) {
  const struct {
    std::initializer_list<std::string> keys;
    std::string echo;
    bool built;
  } cases[] = {
      {{"\r"}, "Yes\r\n", true},
      {{"y"}, "Yes\r\n", true},
      {{"n"}, "No\r\n", false},
      {{"x", "\x1b", "1", "N"}, "No\r\n", false},  // other keys are ignored
  };
  for (const auto& c : cases) {
    WriteEntry(1, "00-00-00", "news");
    news.entryCount = 1;
    // Without this, a file built in an earlier round would still be there when the answer is no.
    RemoveFile(dir / "NEWS");
    CallerAnswers(c.keys);
    BuildQuestion();
    EXPECT_EQ(CallerReceived(), "Create NEWS File Now (Enter)=yes? " + c.echo);
    EXPECT_EQ(FileExists(dir / "NEWS"), c.built) << c.echo;
    EXPECT_EQ(AnswersLeft(), 0u);
  }
}

TEST_F(CommandMenuTest, GraphicsToggleTwiceGivesBackTheMode) {
  // The last two answers leave the menu: quit, then no to the build question.
  CallerAnswers({"g\r", "g\r", "q\r", "n"});
  RunCommandMenu();
  EXPECT_FALSE(door.caller.graphicsMode);
  const std::string shown = CallerReceived();
  // Turned on, the next prompt is coloured at once; turned off, it is plain again.
  EXPECT_NE(shown.find("G\r\n\r\n\r\n\x1b[0;1;37m(General)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("G\r\n\r\n(General)"), std::string::npos) << shown;
}

TEST_F(CommandMenuTest, ScreensOfTheMenu) {
  CallerAnswers({"?\r", "h\r", "*\r", "q\r", "n"});
  RunCommandMenu();
  const std::string shown = CallerReceived();
  EXPECT_NE(shown.find("?\r\n\r\n   \xDA"), std::string::npos);
  EXPECT_NE(shown.find("H\r\n\r\n           \xDA"), std::string::npos);
  EXPECT_NE(shown.find("*\r\n\x0c\r\n\r\n" + std::string(29, ' ') + "Noticor - Version 3.20\r\n\r\n"),
            std::string::npos)
      << shown;
}

TEST_F(CommandMenuTest, TheYesNoReaderWaitsWithoutAnIdleLimit) {
  // Each empty chunk is a wait in which no key comes. Together they take the test clock past 240
  // seconds before the Y arrives, and the reader must still return it.
  for (int i = 0; i < 300; ++i) KeyScript::Current().chunks.push_back({keyboardWriter_, ""});
  CallerAnswers({"y"});
  EXPECT_EQ(ReadYesNoKey(), 'Y');
  EXPECT_GT(SecondsSinceStart(), 240);
}

}  // namespace
