#include "door/system/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "test_support.h"

TEST(FilesTest, FileExistsOnlyForReadableFiles) {
  TempDirectory dir;
  WriteBytes(dir / "NEWS.001", "x");
  EXPECT_TRUE(FileExists(dir / "NEWS.001"));
  EXPECT_TRUE(FileExists(dir / "news.001"));  // matched as DOS would
  EXPECT_FALSE(FileExists(dir / "NEWS.002"));
  EXPECT_FALSE(FileExists(dir.path()));  // a directory
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir / "missing/NEWS.001"));
}

TEST(FilesTest, NamesAreMatchedComponentByComponent) {
  TempDirectory dir;
  std::filesystem::create_directories(dir / "Bbs/News");
  WriteBytes(dir / "Bbs/News/Local.000", "header");
  EXPECT_EQ(FindExisting(dir / "BBS/NEWS/LOCAL.000"), dir / "Bbs/News/Local.000");
  EXPECT_EQ(FindExisting(dir / "Bbs/News/Local.000"), dir / "Bbs/News/Local.000");
  EXPECT_EQ(FindExisting(dir / "BBS/OTHER/LOCAL.000"), "");
  // A new file goes into the matching directory under the name as given.
  EXPECT_EQ(PathForWriting(dir / "bbs/news/LOCALG.001"), dir / "Bbs/News/LOCALG.001");
  // An existing file is replaced where it stands.
  EXPECT_EQ(PathForWriting(dir / "BBS/NEWS/local.000"), dir / "Bbs/News/Local.000");
}

TEST(FilesTest, RelativeNamesAreMatchedFromTheCurrentDirectory) {
  TempDirectory dir;
  std::filesystem::create_directories(dir / "Conf");
  WriteBytes(dir / "Conf/Sample.Cfg", "x");
  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(FindExisting("CONF/SAMPLE.CFG"), "Conf/Sample.Cfg");
  EXPECT_TRUE(FileExists("conf/sample.cfg"));
  std::filesystem::current_path(saved);
}

TEST(FilesTest, FileTimesHaveTwoSecondResolution) {
  TempDirectory dir;
  FileTime time;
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

TEST(FilesTest, FileGetTimeRoundsAnOddSecondDown) {
  TempDirectory dir;
  WriteBytes(dir / "f", "x");
  tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 2;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  local.tm_isdst = -1;
  timespec times[2] = {{0, UTIME_OMIT}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
  FileTime time;
  FileGetTime(dir / "f", time);
  EXPECT_EQ(time.minute, 45);
  EXPECT_EQ(time.second, 30);
}

TEST(FilesTest, ReplacementAppearsOnlyWhenCommitted) {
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

TEST(FilesTest, AFailedWriteLeavesTheOldFile) {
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

TEST(FilesTest, RemoveAndRenameFindNamesAsDosWould) {
  TempDirectory dir;
  WriteBytes(dir / "NEWS.004", "four");
  EXPECT_TRUE(RenameFile(dir / "news.004", dir / "NEWS.003"));
  EXPECT_EQ(ReadBytes(dir / "NEWS.003"), "four");
  EXPECT_FALSE(RenameFile(dir / "NEWS.004", dir / "NEWS.002"));
  EXPECT_TRUE(RemoveFile(dir / "news.003"));
  EXPECT_FALSE(RemoveFile(dir / "NEWS.003"));
}

TEST(FilesTest, RenameWithoutReplacingRefusesAnyExistingName) {
  TempDirectory dir;
  WriteBytes(dir / "NEWS.004", "four");
  WriteBytes(dir / "news.002", "two");
  EXPECT_FALSE(RenameWithoutReplacing(dir / "NEWS.004", dir / "NEWS.002"));  // taken, in another case
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadBytes(dir / "news.002"), "two");
  EXPECT_EQ(ReadBytes(dir / "NEWS.004"), "four");
  EXPECT_TRUE(RenameWithoutReplacing(dir / "news.004", dir / "NEWS.003"));
  EXPECT_EQ(ReadBytes(dir / "NEWS.003"), "four");
  EXPECT_FALSE(FileExists(dir / "NEWS.004"));
  EXPECT_FALSE(RenameWithoutReplacing(dir / "NEWS.004", dir / "NEWS.001"));  // nothing to rename
  EXPECT_EQ(errno, ENOENT);
}

TEST(FilesTest, LinksAreFollowedToTheirEnd) {
  TempDirectory dir;
  std::filesystem::create_directories(dir / "host/display");
  WriteBytes(dir / "host/display/NEWS.TXT", "old\r\n");
  std::filesystem::create_symlink("../host/display/NEWS.TXT", dir / "host/middle");  // relative to its folder
  std::filesystem::create_directories(dir / "conf");
  std::filesystem::create_symlink(dir / "host/middle", dir / "conf/NEWS");
  EXPECT_EQ(FollowLinks(dir / "conf/NEWS"), dir / "host/../host/display/NEWS.TXT");
  EXPECT_EQ(FollowLinks(dir / "host/display/NEWS.TXT"), dir / "host/display/NEWS.TXT");  // no link
  std::filesystem::create_symlink("loop", dir / "loop");
  EXPECT_EQ(FollowLinks(dir / "loop"), dir / "loop");  // gives up, does not hang

  ReplacementFile file;
  ASSERT_TRUE(file.Open(dir / "CONF/news"));  // matched as DOS would, then followed
  file.WriteLine("new");
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "conf/NEWS"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "host/middle"));
  EXPECT_EQ(ReadBytes(dir / "host/display/NEWS.TXT"), "new\r\n");
  // The temporary file lived beside the target: nothing is left in either folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "conf"), {}), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "host/display"), {}), 1);

  // A link whose end is gone brings it back.
  std::filesystem::remove(dir / "host/display/NEWS.TXT");
  ASSERT_TRUE(file.Open(dir / "conf/NEWS"));
  file.WriteLine("again");
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadBytes(dir / "host/display/NEWS.TXT"), "again\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "conf/NEWS"));
}

// The host may read a NEWS file as another user: a replacement keeps what the sysop set.
TEST(FilesTest, AReplacedFileKeepsItsModeGroupAndOwner) {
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
