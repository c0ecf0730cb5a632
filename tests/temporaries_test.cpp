#include "door/system/temporaries.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "door/system/replacement_files.h"
#include "door/system/system_reset.h"
#include "test_support.h"

// A killed run leaves its temporaries; the next one that writes there clears
// them, but never a live writer's, a stranger's file or what a link points at.
TEST(TemporariesTest, TemporariesThatARunLeftAreRemovedByTheNextWriter) {
  TempDirectory dir;
  TempDirectory elsewhere;
  WriteBytes(elsewhere / "precious", "keep");
  // Sets path's last-write time to seconds ago.
  auto age = [](const std::string& path, int seconds) {
    timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  const struct {
    const char* name;
    int secondsOld;
    bool link;
    bool removed;
  } cases[] = {
      {".noticor-a1B2c3", 3600, false, true},                                            // a killed run's
      {".noticor-Zz9999", 11 * 60, false, true}, {".noticor-live01", 60, false, false},  // a writer at work now
      {".noticor-toolong", 3600, false, false},                                          // not our pattern
      {".noticor-ab_123", 3600, false, false},   {"NEWS", 3600, false, false},
      {".noticor-link00", 3600, true, false},  // never through or as a link
  };
  for (const auto& c : cases) {
    if (c.link) std::filesystem::create_symlink(elsewhere / "precious", dir / c.name);
    else WriteBytes(dir / c.name, "x");
    age(dir / c.name, c.secondsOld);
  }
  ReplacementFile file;
  ASSERT_TRUE(file.Open(dir / "NEWS"));
  file.WriteLine("new");
  ASSERT_TRUE(file.Commit());
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir / c.name)), !c.removed) << c.name;
  EXPECT_EQ(ReadBytes(elsewhere / "precious"), "keep");
  EXPECT_EQ(ReadBytes(dir / "NEWS"), "new\r\n");
}

// A folder is swept once a run, by its first replacement: a leftover that
// turns up later stays until a run starts afresh.
TEST(TemporariesTest, AFolderIsSweptOnceARun) {
  TempDirectory dir;
  const std::string leftover = dir / ".noticor-old001";
  auto replace = [&] {
    ReplacementFile file;
    ASSERT_TRUE(file.Open(dir / "NEWS"));
    ASSERT_TRUE(file.Commit());
  };
  auto leave = [&] {
    WriteBytes(leftover, "x");
    timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), times, 0), 0);
  };
  replace();
  leave();
  replace();
  EXPECT_TRUE(std::filesystem::exists(leftover));
  ResetSystem();
  replace();
  EXPECT_FALSE(std::filesystem::exists(leftover));
}
