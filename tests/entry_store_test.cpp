#include "app/entry_store.h"

#include <gtest/gtest.h>

#include "news_fixture.h"

using EntryStoreTest = NewsConference;

TEST_F(EntryStoreTest, EntryNumbersArePaddedToThreeDigits) {
  const struct {
    int n;
    const char* text;
  } cases[] = {{0, "000"},  {1, "001"},   {9, "009"},   {10, "010"},   {42, "042"},
               {99, "099"}, {100, "100"}, {999, "999"}, {1000, "1000"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EntryNumberText(c.n), c.text);
    EXPECT_EQ(PlainName(c.n), At("GENERAL.") + c.text);
    EXPECT_EQ(GraphicsName(c.n), At("GENERALG.") + c.text);
  }
}

TEST_F(EntryStoreTest, CountStopsAtTheFirstMissingPlainCopy) {
  EXPECT_EQ(CountEntries(), 0);  // no files at all

  // Graphics copies and the header do not count.
  WriteBytes(At("GENERALG.001"), "00-00-00\r\n");
  WriteBytes(At("GENERALG.002"), "00-00-00\r\n");
  WriteBytes(At("GENERAL.000"), "header\r\n");
  EXPECT_EQ(CountEntries(), 0);

  WriteBytes(At("GENERAL.001"), "00-00-00\r\n");
  WriteBytes(At("GENERAL.002"), "00-00-00\r\n");
  WriteBytes(At("GENERAL.004"), "00-00-00\r\n");
  EXPECT_EQ(CountEntries(), 2);  // the gap at 3 ends the run

  // A directory in the place of entry 3 cannot be opened as a file: still a gap.
  std::filesystem::create_directory(At("GENERAL.003"));
  EXPECT_EQ(CountEntries(), 2);
  std::filesystem::remove(At("GENERAL.003"));

  // Names are matched as DOS would.
  WriteBytes(At("general.003"), "00-00-00\r\n");
  EXPECT_EQ(CountEntries(), 4);
}

TEST_F(EntryStoreTest, TheStampIsLineOneOfThePlainCopy) {
  WriteBytes(At("GENERAL.001"), "12-31-25\r\nbody\r\n");
  WriteBytes(At("GENERALG.001"), "01-01-99\r\n");
  WriteBytes(At("GENERAL.002"), "00-00-00\nwritten on Linux\n");
  WriteBytes(At("GENERAL.003"), "");
  EXPECT_EQ(ReadStamp(1), "12-31-25");
  EXPECT_EQ(ReadStamp(2), "00-00-00");
  EXPECT_EQ(ReadStamp(3), "");
  EXPECT_EQ(ReadStamp(4), "");  // missing
}

TEST_F(EntryStoreTest, TodayComesFromTheClock) {
  EXPECT_EQ(TodayStamp(), "03-15-25");
  TestClockSet({2000, 1, 1, 0, 0, 0});
  EXPECT_EQ(TodayStamp(), "01-01-00");
  TestClockSet({2099, 12, 31, 23, 59, 59});
  EXPECT_EQ(TodayStamp(), "12-31-99");
  EXPECT_EQ(DateStamp(1987, 7, 4), "07-04-87");
}

TEST_F(EntryStoreTest, StampIsPastComparesYearMonthDayByPosition) {
  const struct {
    LocalDateTime today;
    const char* stamp;
    bool past;
  } cases[] = {
      {{2025, 3, 15}, "00-00-00", false},                                      // never expires
      {{2000, 1, 1}, "00-00-00", false},  {{2025, 3, 15}, "03-15-25", false},  // today: not yet
      {{2025, 3, 15}, "03-14-25", true},                                       // yesterday
      {{2025, 3, 15}, "03-16-25", false}, {{2025, 3, 15}, "02-28-25", true},   // an earlier month wins over a later day
      {{2025, 3, 15}, "04-01-25", false}, {{2025, 3, 15}, "12-31-24", true},   // an earlier year wins over everything
      {{2025, 3, 15}, "01-01-26", false}, {{2000, 1, 1}, "12-31-99", false},  // years without a century: 99 is after 00
      {{2000, 1, 2}, "01-01-00", true},   {{2025, 3, 15}, "AB-CD-EF", true},  // letters read as 0
      {{2025, 3, 15}, "", true},          {{2025, 3, 15}, "03-15", true},     // too short for a year: year 0
      {{2025, 3, 15}, " 3-15-25", false},                                     // leading blanks are skipped
      {{2025, 3, 15}, "3-15-25", true},                                       // read by position: day "5-", year "5"
      {{2025, 3, 15}, "00-00-00 ", true},                                     // only the exact never-stamp is spared
  };
  for (const auto& c : cases) {
    TestClockSet(c.today);
    EXPECT_EQ(StampIsPast(c.stamp), c.past) << "stamp \"" << c.stamp << "\" today " << TodayStamp();
  }
}

// A plain copy that stands but cannot be opened is an entry: the count goes
// past it, as far as the first number with no plain copy at all.
TEST_F(EntryStoreTest, TheCountGoesPastAPlainCopyThatCannotBeOpened) {
  for (int n : {1, 2, 3, 5}) WriteBytes(PlainName(n), "00-00-00\r\n");
  // With no descriptor left, every plain copy fails to open.
  const int status = RunInLimitedChild(ChildLimit::NoDescriptorLeft, [] { return CountEntries(); });
  EXPECT_EQ(DescribeStatus(status), "exit code 3");
}
