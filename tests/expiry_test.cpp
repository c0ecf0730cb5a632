#include "app/expiry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "door/system/file_operations.h"
#include "file_watchers.h"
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
  FileChangeCounter counted;
  ExpiryCheck();
  Renumber();
  EXPECT_EQ(counted.Changes(), 0);
  EXPECT_EQ(news.entryCount, 3);
}

// The daily run's one pass counts as CountEntries does, whatever the count
// held before: it stops at the first number without a readable plain copy.
TEST_F(ExpiryTest, ExpiringWhileCountingStopsWhereTheCountStops) {
  struct Case {
    std::vector<int> present, expired;
    int blockedAt;  // a folder under that plain name, 0 for none
    int countBefore;
    std::vector<std::string> kept;  // the entries' texts afterwards, from 1 up
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 4}, {2}, 0, 0, {"e1", "e3", "e4"}},
      {{1, 2, 4, 5}, {1}, 0, 99, {"e2"}},  // behind the gap: not seen, left in place
      {{1, 2, 5}, {}, 3, 5, {"e1", "e2"}},
      {{2, 3}, {2}, 0, 3, {}},
      {{1, 2, 3}, {1, 2, 3}, 0, 3, {}},
  };
  for (const Case& test : cases) {
    for (const std::string& name : Files()) std::filesystem::remove_all(At(name));
    for (int n : test.present)
      WriteEntry(n, std::count(test.expired.begin(), test.expired.end(), n) ? "01-01-20" : "00-00-00",
                 "e" + std::to_string(n));
    if (test.blockedAt) std::filesystem::create_directory(PlainName(test.blockedAt));
    news.entryCount = test.countBefore;
    const int counted = CountEntries();
    ExpireCountedEntries();
    std::vector<std::string> kept;
    for (int n = 1; FileExists(PlainName(n)); ++n) {
      const std::string plain = ReadBytes(PlainName(n));
      kept.push_back(plain.substr(10, plain.find(' ') - 10));
      EXPECT_EQ(Entry(n), Written("00-00-00", kept.back()));  // both copies moved together
    }
    EXPECT_EQ(kept, test.kept) << "count before " << test.countBefore;
    EXPECT_EQ(news.entryCount, static_cast<int>(test.kept.size()));
    EXPECT_LE(news.entryCount, counted);
    for (int n : test.present) {  // what lay behind the first gap stays where it was
      if (n > counted + 1) {
        EXPECT_EQ(ReadBytes(PlainName(n)).substr(10, 2), "e" + std::to_string(n));
      }
    }
    EXPECT_TRUE(news.fileProblems.empty());
  }
}

// An entry whose stamp cannot be read is neither expired nor passed over: it
// keeps its place in the order, nothing moves onto it, and the check notes it.
TEST_F(ExpiryTest, AnEntryWhoseStampCannotBeReadIsKept) {
  for (void (*check)() : {ExpireCountedEntries, ExpiryCheck}) {
    for (const std::string& name : Files()) std::filesystem::remove_all(At(name));
    WriteEntry(1, "01-01-20", "one");
    WriteEntry(2, "00-00-00", "two");
    // Reads of /proc/self/mem fail from its start, where nothing is mapped.
    std::filesystem::remove(PlainName(2));
    std::filesystem::create_symlink("/proc/self/mem", PlainName(2));
    WriteEntry(3, "01-01-20", "three");
    WriteEntry(4, "00-00-00", "four");
    news.entryCount = check == ExpiryCheck ? 4 : 0;
    news.fileProblems.clear();
    check();
    EXPECT_EQ(news.entryCount, 2);
    EXPECT_EQ(std::filesystem::read_symlink(PlainName(1)), "/proc/self/mem");
    EXPECT_EQ(ReadBytes(GraphicsName(1)), Written("00-00-00", "two").second);
    EXPECT_EQ(Entry(2), Written("00-00-00", "four"));
    EXPECT_EQ(Files(), (std::vector<std::string>{"GENERAL.001", "GENERAL.002", "GENERALG.001", "GENERALG.002"}));
    EXPECT_EQ(news.fileProblems,
              std::vector<std::string>{"Cannot read the expiration date of " + PlainName(2) + ": Input/output error"});
  }
}
