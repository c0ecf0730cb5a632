/*
 * Checks the door's clock: the conversion of a local date to seconds, and the waits, which run on
 * a test clock that moves only when told to or slept on. That clock and its sleep step are shared
 * by the whole program, so the fixture resets them after each test.
 */
#include "door/system/clock.h"

#include <gtest/gtest.h>

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { ClockReset(); }
};

TEST_F(ClockTest, SecondsOfKnownDates) {
  // The seconds count from 1970 with the local time taken as it stands, without a zone offset:
  // 1980 begins after 3652 days of 86400 seconds, 315532800.
  const struct {
    LocalDateTime when;
    int32_t seconds;
  } cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 315532800},
      {{2000, 3, 1, 0, 0, 0}, 951868800},
      {{2024, 2, 29, 12, 0, 0}, 1709208000},
      {{2026, 12, 22, 17, 5, 9}, 1797959109},
  };
  for (const auto& c : cases) EXPECT_EQ(SecondsOf(c.when), c.seconds) << c.when.year;
}

TEST_F(ClockTest, ConsecutiveSecondsAcrossMidnightAndYears) {
  EXPECT_EQ(SecondsOf({2000, 1, 1, 0, 0, 0}) - SecondsOf({1999, 12, 31, 23, 59, 59}), 1);
  EXPECT_EQ(SecondsOf({2024, 3, 1, 0, 0, 0}) - SecondsOf({2024, 2, 29, 23, 59, 59}), 1);
  EXPECT_EQ(SecondsOf({2023, 3, 1, 0, 0, 0}) - SecondsOf({2023, 2, 28, 23, 59, 59}), 1);
  EXPECT_EQ(SecondsOf({2026, 7, 1, 0, 0, 0}) - SecondsOf({2026, 6, 30, 23, 59, 59}), 1);
}

TEST_F(ClockTest, TestClockDrivesNowAndTexts) {
  TestClockSet({2026, 12, 22, 9, 5, 7});
  EXPECT_EQ(SecondsNow(), SecondsOf({2026, 12, 22, 9, 5, 7}));
  EXPECT_EQ(TimeOfDayText(), "09:05:07");
  TestClockAdvance(86400 * 1000LL);
  const LocalDateTime nextDay = ClockNow();
  EXPECT_EQ(nextDay.year, 2026);
  EXPECT_EQ(nextDay.month, 12);
  EXPECT_EQ(nextDay.day, 23);
}

int sleepsSeen = 0;

TEST_F(ClockTest, TheTestClocksSleepStepRunsUntilTheClockIsReset) {
  // Setting the clock afterwards keeps this step; ClockReset drops it, so the last Pause goes
  // uncounted.
  TestClockOnSleep([] { ++sleepsSeen; });
  sleepsSeen = 0;
  TestClockSet({2026, 1, 1, 12, 0, 0});
  Pause(2);  // two sleeps, one to each whole second
  EXPECT_EQ(sleepsSeen, 2);
  ClockSleep(0);  // no sleep at all: nothing before it
  EXPECT_EQ(sleepsSeen, 2);
  ClockReset();
  EXPECT_FALSE(TestClockOn());
  TestClockSet({2026, 1, 1, 12, 0, 0});
  Pause(1);
  EXPECT_EQ(sleepsSeen, 2);
}

TEST_F(ClockTest, PauseWaitsWholeSecondsFromAFractionOn) {
  // Started at 12:00:00.9, Pause(5) returns when the clock reads 12:00:05.0.
  TestClockSet({2026, 1, 1, 12, 0, 0}, 900);
  // The first sleep takes only the 100 ms up to 12:00:01.0 and four full seconds follow, 4.1
  // seconds in all.
  Pause(5);
  EXPECT_EQ(TimeOfDayText(), "12:00:05");
  // On an exact second the next one is 1000 ms away, never 0.
  EXPECT_EQ(ClockMillisToNextSecond(), 1000);

  TestClockSet({2026, 1, 1, 12, 0, 0}, 900);
  Pause(0);
  Pause(-3);
  // Zero and negative pauses return at once, so the clock still stands at .9.
  EXPECT_EQ(ClockMillisToNextSecond(), 100);
}
