#include "app/expiry.h"

#include <gtest/gtest.h>

#include "door/system/files.h"
#include "news_fixture.h"

namespace {

class ExpiryTest : public NewsConference {
 protected:
  // Returns the plain and graphics contents of entry n, "" for a missing copy.
  std::pair<std::string, std::string> Entry(int n) { return {ReadBytes(PlainName(n)), ReadBytes(GraphicsName(n))}; }

  // Returns what WriteEntry(n, stamp, text) writes, as a pair.
  std::pair<std::string, std::string> Written(const std::string& stamp, const std::string& text) {
    return {stamp + "\r\n" + text + " one\r\n" + text + " two\r\n",
            stamp + "\r\nG:" + text + " one\r\nG:" + text + " two\r\n"};
  }
};

}  // namespace

TEST_F(ExpiryTest, RenumberingClosesGapsKeepingTheOrder) {
  for (int n : {1, 2, 4, 5}) WriteEntry(n, "00-00-00", "entry " + std::to_string(n));
  news.entryCount = 5;
  Renumber();
  EXPECT_EQ(news.entryCount, 4);
  EXPECT_EQ(Entry(1), Written("00-00-00", "entry 1"));
  EXPECT_EQ(Entry(2), Written("00-00-00", "entry 2"));
  EXPECT_EQ(Entry(3), Written("00-00-00", "entry 4"));
  EXPECT_EQ(Entry(4), Written("00-00-00", "entry 5"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"GENERAL.001", "GENERAL.002", "GENERAL.003", "GENERAL.004",
                                               "GENERALG.001", "GENERALG.002", "GENERALG.003", "GENERALG.004"}));
  EXPECT_TRUE(news.fileProblems.empty());
}

TEST_F(ExpiryTest, RenumberingReachesAsFarAsTheCountGiven) {
  for (int n : {1, 2, 6, 7}) WriteEntry(n, "00-00-00", "entry " + std::to_string(n));
  news.entryCount = 2;  // what the count found: nothing beyond the gap moves
  Renumber();
  EXPECT_EQ(news.entryCount, 2);
  EXPECT_EQ(Entry(6), Written("00-00-00", "entry 6"));

  news.entryCount = 7;  // the true highest number, typed at the renumber question
  Renumber();
  EXPECT_EQ(news.entryCount, 4);
  EXPECT_EQ(Entry(3), Written("00-00-00", "entry 6"));
  EXPECT_EQ(Entry(4), Written("00-00-00", "entry 7"));
  EXPECT_FALSE(FileExists(PlainName(6)));
  EXPECT_FALSE(FileExists(GraphicsName(7)));

  Renumber();  // nothing left to close: nothing moves
  EXPECT_EQ(news.entryCount, 4);
  EXPECT_EQ(Files().size(), 8u);
}

TEST_F(ExpiryTest, AnExpiredEntryGoesWithBothCopies) {
  WriteEntry(1, "00-00-00", "never");
  WriteEntry(2, "03-14-25", "yesterday");
  WriteEntry(3, "03-15-25", "today");
  news.entryCount = 3;
  ExpiryCheck();
  EXPECT_EQ(news.entryCount, 2);
  EXPECT_EQ(Entry(1), Written("00-00-00", "never"));
  EXPECT_EQ(Entry(2), Written("03-15-25", "today"));
  EXPECT_EQ(Files().size(), 4u);

  // The next day, today's entry has passed; the never-stamp has not.
  TestClockAdvance(24LL * 3600 * 1000);
  ExpiryCheck();
  EXPECT_EQ(news.entryCount, 1);
  EXPECT_EQ(Entry(1), Written("00-00-00", "never"));
  EXPECT_EQ(Files().size(), 2u);
  EXPECT_TRUE(news.fileProblems.empty());
}

TEST_F(ExpiryTest, TheStampIsTakenFromThePlainCopy) {
  WriteEntry(1, "00-00-00", "kept");
  WriteBytes(GraphicsName(1), "01-01-20\r\nG:kept\r\n");  // a graphics stamp that disagrees is not read
  WriteBytes(PlainName(2), "01-01-20\r\nold\r\n");
  WriteBytes(GraphicsName(2), "00-00-00\r\nG:old\r\n");
  news.entryCount = 2;
  ExpiryCheck();
  EXPECT_EQ(news.entryCount, 1);
  EXPECT_EQ(ReadBytes(GraphicsName(1)), "01-01-20\r\nG:kept\r\n");
  EXPECT_FALSE(FileExists(GraphicsName(2)));
}

TEST_F(ExpiryTest, EntriesWithoutGraphicsCopyAreMovedAndExpiredByTheirPlainCopy) {
  WriteEntry(1, "01-01-20", "expired, no graphics", false);
  WriteEntry(2, "00-00-00", "kept, no graphics", false);
  news.entryCount = 2;
  ExpiryCheck();
  EXPECT_EQ(news.entryCount, 1);
  EXPECT_EQ(ReadBytes(PlainName(1)), Written("00-00-00", "kept, no graphics").first);
  EXPECT_FALSE(FileExists(GraphicsName(1)));
  EXPECT_EQ(Files(), std::vector<std::string>{"GENERAL.001"});
}

TEST_F(ExpiryTest, ALeftoverGraphicsCopyGivesWayToAnEntryMovingIn) {
  WriteEntry(1, "00-00-00", "one");
  WriteBytes(GraphicsName(2), "00-00-00\r\nG:orphan\r\n");  // belongs to no entry
  WriteEntry(3, "00-00-00", "three");
  WriteBytes(GraphicsName(4), "00-00-00\r\nG:orphan four\r\n");
  WriteEntry(5, "00-00-00", "five, no graphics", false);
  news.entryCount = 5;
  Renumber();
  EXPECT_EQ(news.entryCount, 3);
  EXPECT_EQ(Entry(2), Written("00-00-00", "three"));
  // Entry 5 has no graphics copy of its own: the orphan at 3 must not pass for it.
  EXPECT_EQ(Entry(3), std::make_pair(Written("00-00-00", "five, no graphics").first, std::string()));
  EXPECT_EQ(ReadBytes(GraphicsName(4)), "00-00-00\r\nG:orphan four\r\n");  // nothing moved there
  EXPECT_TRUE(news.fileProblems.empty());
}

TEST_F(ExpiryTest, AnEntryThatCannotMoveStaysWholeWhereItIs) {
  WriteEntry(1, "00-00-00", "one");
  // Something that is no entry blocks the plain name of number 2: nothing moves onto it.
  std::filesystem::create_directory(At("GENERAL.002"));
  WriteEntry(3, "00-00-00", "three");
  WriteEntry(4, "00-00-00", "four");
  news.entryCount = 4;
  Renumber();
  EXPECT_EQ(Entry(3), Written("00-00-00", "three"));
  EXPECT_EQ(Entry(4), Written("00-00-00", "four"));
  EXPECT_EQ(news.entryCount, 4);
  EXPECT_TRUE(news.fileProblems.empty());
  std::filesystem::remove(At("GENERAL.002"));

  // The graphics copy cannot follow (a directory with something in it stands
  // at its new name): the plain copy goes back beside it, and the journal stays
  // for the next run, which finishes the renumbering once the way is clear.
  std::filesystem::create_directory(At("GENERALG.002"));
  WriteBytes(At("GENERALG.002/keep"), "x");
  Renumber();
  EXPECT_EQ(Entry(3), Written("00-00-00", "three"));
  EXPECT_EQ(Entry(4), Written("00-00-00", "four"));
  EXPECT_FALSE(FileExists(PlainName(2)));
  EXPECT_EQ(news.entryCount, 4);
  ASSERT_EQ(news.fileProblems.size(), 1u);
  EXPECT_EQ(news.fileProblems[0].rfind("Cannot rename " + GraphicsName(3) + " to " + GraphicsName(2) + ": ", 0), 0u)
      << news.fileProblems[0];
  EXPECT_TRUE(FileExists(At("GENERAL.JNL")));

  std::filesystem::remove_all(At("GENERALG.002"));
  news.fileProblems.clear();
  news.entryCount = 2;  // as the next run counts, up to the gap
  ExpiryCheck();
  EXPECT_EQ(news.entryCount, 3);
  EXPECT_EQ(Entry(2), Written("00-00-00", "three"));
  EXPECT_EQ(Entry(3), Written("00-00-00", "four"));
  EXPECT_EQ(Files().size(), 6u);  // the journal is gone
  EXPECT_TRUE(news.fileProblems.empty());
}

// The lock file is all a conference gets when nothing expires and nothing moves.
TEST_F(ExpiryTest, NothingIsWrittenWhenNothingChanges) {
  for (int n : {1, 2, 3}) WriteEntry(n, "00-00-00", "entry " + std::to_string(n));
  news.entryCount = 3;
  ExpiryCheck();  // creates the lock file
  EXPECT_TRUE(FileExists(At("GENERAL.LCK")));
  StopAfterFileChanges(0);
  ExpiryCheck();
  Renumber();
  EXPECT_EQ(FileChangesCounted(), 0);
  EXPECT_EQ(news.entryCount, 3);
}
