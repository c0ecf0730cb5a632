/*
 * Sets and reads file times on real files in a temporary folder, checking the two-second steps and
 * what a missing file does to each call.
 */
#include "door/system/file_times.h"

#include <gtest/gtest.h>

#include <ctime>

#include "door/system/file_operations.h"
#include "test_support.h"

TEST(FileTimesTest, FileTimesHaveTwoSecondResolution) {
  TempDirectory dir;
  FileTime time;
  // Set beforehand, so a failed read that touched the month would show.
  time.month = 7;
  FileGetTime(dir / "missing", time);
  EXPECT_EQ(time.year, -1);
  EXPECT_EQ(time.month, 7);  // the rest stays as it was

  WriteBytes(dir / "NEWS", "x");
  FileSetTime(dir / "NEWS", 2026, 12, 21, 14, 30, 59);
  FileGetTime(dir / "NEWS", time);
  EXPECT_EQ(time.year, 2026);
  EXPECT_EQ(time.month, 12);
  EXPECT_EQ(time.day, 21);
  EXPECT_EQ(time.hour, 14);
  EXPECT_EQ(time.minute, 30);
  EXPECT_EQ(time.second, 58);

  FileSetTime(dir / "NEWS", 0, 3, 4, 5, 6, 17);  // year 0 is 1980
  FileGetTime(dir / "NEWS", time);
  EXPECT_EQ(time.year, 1980);
  EXPECT_EQ(time.second, 16);

  FileSetTime(dir / "missing", 2020, 1, 1, 0, 0, 0);  // nothing to set
  EXPECT_FALSE(FileExists(dir / "missing"));
}

TEST(FileTimesTest, FileGetTimeRoundsAnOddSecondDown) {
  TempDirectory dir;
  WriteBytes(dir / "f", "x");
  tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 2;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  // A negative value lets mktime work out daylight saving itself, so 13:45:31 stays the local
  // clock time.
  local.tm_isdst = -1;
  // Puts the odd second on disk without FileSetTime, so 31 becoming 30 is the doing of FileGetTime
  // alone.
  timespec times[2] = {{0, UTIME_OMIT}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
  FileTime time;
  FileGetTime(dir / "f", time);
  EXPECT_EQ(time.minute, 45);
  EXPECT_EQ(time.second, 30);
}
