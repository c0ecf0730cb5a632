/*
 * Runs RenumberCommand on scripted caller answers, then compares the entry files, news.entryCount
 * and, in some tests, the exact text sent. Declining the expiration check leads to a question for
 * the highest number, which lets renumbering reach entries past a gap; accepting it expires and
 * renumbers without that question.
 */
#include "app/renumber_command.h"

#include <gtest/gtest.h>

#include "door/system/file_operations.h"
#include "tests/menu_fixture.h"

namespace {

class RenumberCommandTest : public MenuFixture {};

TEST_F(RenumberCommandTest, EnterThenTheHighestNumberReachesPastAGap) {
  for (int n : {1, 2, 6, 7}) WriteEntry(n, "00-00-00", "entry " + std::to_string(n));
  // Counting stops at the first gap: 1, 2, 6, 7 count as 2, so only the typed 7 brings in the last
  // two.
  news.entryCount = CountEntries();
  ASSERT_EQ(news.entryCount, 2);
  CallerAnswers({"\r", "7\r"});
  RenumberCommand();
  EXPECT_EQ(CallerReceived(),
            "Check expiration dates before renumbering (Enter)=no? No\r\n"
            "Renumber: Highest News (#), (Q)uit, or (Enter)=2? 7\r\n\r\nRenumbering... Done!\r\n");
  EXPECT_EQ(news.entryCount, 4);
  // The text still says 6 because a renumbered entry keeps its contents: 6 became 3 and 7 became
  // 4.
  EXPECT_EQ(ReadBytes(PlainName(3)), "00-00-00\r\nentry 6 1\r\nentry 6 2\r\n");
  EXPECT_EQ(ReadBytes(GraphicsName(4)), "00-00-00\r\nG:entry 7 1\r\nG:entry 7 2\r\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"GENERAL.001", "GENERAL.002", "GENERAL.003", "GENERAL.004",
                                               "GENERALG.001", "GENERALG.002", "GENERALG.003", "GENERALG.004"}));
}

// Entries standing right above the number typed come along: left there, they would lie past the gap it closes.
TEST_F(RenumberCommandTest, TheEntriesRightAboveTheHighestNumberTypedComeAlong) {
  for (int n : {1, 3, 4, 5}) WriteEntry(n, "00-00-00", "entry " + std::to_string(n));
  news.entryCount = CountEntries();
  CallerAnswers({"\r", "3\r"});
  RenumberCommand();
  EXPECT_EQ(news.entryCount, 4);
  // Each entry holds the text of the one numbered one higher: 3 went to 2, 4 to 3 and 5 to 4.
  for (int n = 2; n <= 4; ++n)
    EXPECT_EQ(ReadBytes(PlainName(n)),
              "00-00-00\r\nentry " + std::to_string(n + 1) + " 1\r\nentry " + std::to_string(n + 1) + " 2\r\n");
  EXPECT_FALSE(FileExists(PlainName(5)));
}

TEST_F(RenumberCommandTest, AnswersAtTheHighestNumber) {
  // An answer that is no number, x, ends as Enter does, with the count of 2; only q leaves without
  // renumbering.
  const struct {
    std::initializer_list<std::string> answers;
    int entryCount;
    bool renumbered;
  } cases[] = {
      {{"n", "\r"}, 2, true},  // Enter keeps the count: entries past the gap stay where they are
      {{"n", "q\r"}, 2, false},
      {{"\r", "x\r"}, 2, true},
  };
  for (const auto& c : cases) {
    for (int n : {1, 2, 6}) WriteEntry(n, "00-00-00", "entry");
    news.entryCount = 2;
    CallerAnswers(c.answers);
    RenumberCommand();
    EXPECT_EQ(news.entryCount, c.entryCount);
    EXPECT_TRUE(FileExists(PlainName(6)));
    EXPECT_EQ(CallerReceived().find("Renumbering... Done!") != std::string::npos, c.renumbered);
    // Leftover answers would mean that a question was not asked.
    EXPECT_EQ(AnswersLeft(), 0u);
  }
}

TEST_F(RenumberCommandTest, YesExpiresAndRenumbersWithoutAsking) {
  WriteEntry(1, "00-00-00", "kept");
  WriteEntry(2, "01-01-20", "expired");
  // Year 99 must read as still to come: this entry stays and moves to 2, while 01-01-20 goes.
  WriteEntry(3, "12-31-99", "later");
  news.entryCount = 3;
  door.caller.graphicsMode = true;
  CallerAnswers({"y"});
  RenumberCommand();
  EXPECT_EQ(CallerReceived(),
            "\x1b[0;1;36mCheck expiration dates before renumbering (\x1b[0;1;34mEnter\x1b[0;1;36m)=no? "
            "\x1b[0;1;37mYes\r\n\x1b[0;1;35mChecking expiration dates & Renumbering...\x1b[0;1;37m Done!\r\n");
  EXPECT_EQ(news.entryCount, 2);
  EXPECT_EQ(ReadBytes(PlainName(2)), "12-31-99\r\nlater 1\r\nlater 2\r\n");
}

}  // namespace
