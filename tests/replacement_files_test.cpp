#include "door/system/replacement_files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

TEST(ReplacementFilesTest, ReplacementAppearsOnlyWhenCommitted) {
  TempDirectory dir;
  WriteBytes(dir / "NEWS", "old\r\n");
  {
    ReplacementFile file;
    ASSERT_TRUE(file.Open(dir / "NEWS"));
    EXPECT_TRUE(file.WriteLine("new"));
    EXPECT_EQ(ReadBytes(dir / "NEWS"), "old\r\n");
    EXPECT_EQ(file.Size(), 5);
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(ReadBytes(dir / "NEWS"), "new\r\n");
  {
    ReplacementFile file;
    ASSERT_TRUE(file.Open(dir / "NEWS"));
    file.Write("half");
  }  // abandoned: the old file stays and no temporary is left behind
  EXPECT_EQ(ReadBytes(dir / "NEWS"), "new\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  ReplacementFile nowhere;
  EXPECT_FALSE(nowhere.Open(dir / "no/such/dir/NEWS"));
  EXPECT_FALSE(nowhere.Commit());
}

TEST(ReplacementFilesTest, AFailedWriteLeavesTheOldFile) {
  TempDirectory dir;
  WriteBytes(dir / "NEWS", "good\r\n");
  bool committed;
  {
    FileSizeLimit limit(100000);
    ReplacementFile file;
    ASSERT_TRUE(file.Open(dir / "NEWS"));
    for (int i = 0; i < 5000; ++i) file.WriteLine("a line of news text that fills the disk");
    committed = file.Commit();
  }
  EXPECT_FALSE(committed);
  EXPECT_EQ(ReadBytes(dir / "NEWS"), "good\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The host may read a NEWS file as another user: a replacement keeps what the sysop set.
TEST(ReplacementFilesTest, AReplacedFileKeepsItsModeGroupAndOwner) {
  TempDirectory dir;
  // A umask that would give 0600 to a new file, put back however the test ends.
  struct MaskWhileTesting {
    mode_t saved = umask(077);
    ~MaskWhileTesting() { umask(saved); }
  } mask;
  const passwd* daemonUser = getpwnam("daemon");
  const group* daemonGroup = getgrnam("daemon");
  // Only root can hand a file to another owner and group; elsewhere the mode alone is checked.
  const bool mayChown = geteuid() == 0 && daemonUser && daemonGroup;
  const struct {
    const char* name;
    mode_t mode;
    bool otherOwner;
  } cases[] = {
      {"NEWS", 0664, false},
      {"NEWSG", 0640, true},
      {"PRIVATE", 0600, false},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / c.name, "old\r\n");
    ASSERT_EQ(chmod((dir / c.name).c_str(), c.mode), 0);
    if (mayChown) {
      ASSERT_EQ(chown((dir / c.name).c_str(), c.otherOwner ? daemonUser->pw_uid : geteuid(), daemonGroup->gr_gid), 0);
    }
    struct stat before;
    ASSERT_EQ(stat((dir / c.name).c_str(), &before), 0);
    ReplacementFile file;
    ASSERT_TRUE(file.Open(dir / c.name));
    file.WriteLine("new");
    ASSERT_TRUE(file.Commit());
    struct stat after;
    ASSERT_EQ(stat((dir / c.name).c_str(), &after), 0);
    EXPECT_EQ(ReadBytes(dir / c.name), "new\r\n");
    EXPECT_EQ(after.st_mode & 07777, c.mode) << c.name;
    EXPECT_EQ(after.st_gid, before.st_gid) << c.name;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
  }
  // A file made new takes the umask, as any new file does.
  ReplacementFile fresh;
  ASSERT_TRUE(fresh.Open(dir / "FRESH"));
  ASSERT_TRUE(fresh.Commit());
  struct stat info;
  ASSERT_EQ(stat((dir / "FRESH").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(ReplacementFilesTest, BothFilesOfAPairAreReplacedOrNeither) {
  TempDirectory dir;
  std::filesystem::create_directories(dir / "plain");
  std::filesystem::create_directories(dir / "ansi");
  WriteBytes(dir / "plain/NEWS", "old plain\r\n");
  WriteBytes(dir / "ansi/NEWSG", "old graphics\r\n");
  // Returns the names in folder.
  auto namesIn = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  {
    ReplacementFile plain, graphics;
    ASSERT_TRUE(plain.Open(dir / "plain/NEWS"));
    ASSERT_TRUE(graphics.Open(dir / "ansi/NEWSG"));
    plain.WriteLine("new plain");
    graphics.WriteLine("new graphics");
    ASSERT_TRUE(CommitBoth(plain, graphics));
  }
  EXPECT_EQ(ReadBytes(dir / "plain/NEWS"), "new plain\r\n");
  EXPECT_EQ(ReadBytes(dir / "ansi/NEWSG"), "new graphics\r\n");
  EXPECT_EQ(namesIn(dir / "plain"), std::vector<std::string>{"NEWS"});
  EXPECT_EQ(namesIn(dir / "ansi"), std::vector<std::string>{"NEWSG"});

  // The second cannot take its place (its folder went away with its temporary):
  // the first, already in place, is taken back.
  {
    ReplacementFile plain, graphics;
    ASSERT_TRUE(plain.Open(dir / "plain/NEWS"));
    ASSERT_TRUE(graphics.Open(dir / "ansi/NEWSG"));
    plain.WriteLine("newer plain");
    graphics.WriteLine("newer graphics");
    std::filesystem::rename(dir / "ansi", dir / "moved");
    EXPECT_FALSE(CommitBoth(plain, graphics));
    EXPECT_EQ(plain.Error(), 0);
    EXPECT_EQ(graphics.Error(), ENOENT);
    // Its temporary moved with the folder, out of the writer's reach: a later run clears it.
    std::filesystem::remove_all(dir / "moved");
    std::filesystem::create_directory(dir / "ansi");
    WriteBytes(dir / "ansi/NEWSG", "new graphics\r\n");
  }
  EXPECT_EQ(ReadBytes(dir / "plain/NEWS"), "new plain\r\n");
  EXPECT_EQ(namesIn(dir / "plain"), std::vector<std::string>{"NEWS"});

  // The same when the first is a new file: it goes again.
  {
    ReplacementFile plain, graphics;
    ASSERT_TRUE(plain.Open(dir / "plain/FRESH"));
    ASSERT_TRUE(graphics.Open(dir / "ansi/NEWSG"));
    std::filesystem::rename(dir / "ansi", dir / "moved");
    EXPECT_FALSE(CommitBoth(plain, graphics));
    std::filesystem::remove_all(dir / "moved");
    std::filesystem::create_directory(dir / "ansi");
    WriteBytes(dir / "ansi/NEWSG", "new graphics\r\n");
  }
  EXPECT_EQ(namesIn(dir / "plain"), std::vector<std::string>{"NEWS"});

  // A write that fails in either leaves both old files.
  {
    FileSizeLimit limit(1000);
    ReplacementFile plain, graphics;
    ASSERT_TRUE(plain.Open(dir / "plain/NEWS"));
    ASSERT_TRUE(graphics.Open(dir / "ansi/NEWSG"));
    plain.WriteLine("short");
    graphics.Write(std::string(5000, 'x'));
    EXPECT_FALSE(CommitBoth(plain, graphics));
    EXPECT_EQ(graphics.Error(), EFBIG);
  }
  EXPECT_EQ(ReadBytes(dir / "plain/NEWS"), "new plain\r\n");
  EXPECT_EQ(ReadBytes(dir / "ansi/NEWSG"), "new graphics\r\n");
  EXPECT_EQ(namesIn(dir / "plain"), std::vector<std::string>{"NEWS"});
  EXPECT_EQ(namesIn(dir / "ansi"), std::vector<std::string>{"NEWSG"});
}

TEST(ReplacementFilesTest, OnlyFilesAreReplaced) {
  TempDirectory dir;
  std::filesystem::create_directory(dir / "NEWS");
  ASSERT_EQ(mkfifo((dir / "NEWSG").c_str(), 0644), 0);
  ReplacementFile file;
  EXPECT_FALSE(file.Open(dir / "NEWS"));
  EXPECT_EQ(file.Error(), EISDIR);
  EXPECT_FALSE(file.Open(dir / "NEWSG"));
  EXPECT_EQ(file.Error(), EEXIST);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "NEWS"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "NEWSG"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}
