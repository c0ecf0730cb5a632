#include "door/system/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ctime>
#include <vector>

#include "file_watchers.h"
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

namespace {

// Makes a folder entry at path of the given kind, none of which is a text file.
enum class Hostile { Fifo, LinkToDevZero, Folder, Socket, LinkToFifo };

void MakeHostile(Hostile kind, const std::string& path) {
  switch (kind) {
    case Hostile::Fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Hostile::LinkToDevZero:
      std::filesystem::create_symlink("/dev/zero", path);
      break;
    case Hostile::Folder:
      std::filesystem::create_directory(path);
      break;
    case Hostile::Socket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      path.copy(address.sun_path, path.size());
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      close(fd);
      break;
    }
    case Hostile::LinkToFifo:
      ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0644), 0);
      std::filesystem::create_symlink(path + ".fifo", path);
      break;
  }
}

}  // namespace

// A pipe or device where a text file belongs would block the run in open() or
// feed it bytes for ever: each is a file that cannot be opened.
TEST(FilesTest, OnlyRegularFilesAreOpenedAndNothingBlocks) {
  const struct {
    Hostile kind;
    const char* what;
  } cases[] = {
      {Hostile::Fifo, "a FIFO"},     {Hostile::LinkToDevZero, "a link to /dev/zero"},
      {Hostile::Folder, "a folder"}, {Hostile::Socket, "a socket"},
      {Hostile::LinkToFifo, "a link to a FIFO"},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    MakeHostile(c.kind, dir / "NEWS.001");
    // Each probe fails by its own bit, so the exit code names the one that let it through.
    int status = RunInChild(10, [&] {
      int wrong = 0;
      if (FileExists(dir / "NEWS.001")) wrong |= 1;
      if (FileExists(dir / "news.001")) wrong |= 2;
      int fd = OpenRegularFile(dir / "NEWS.001", O_RDONLY);
      if (fd >= 0) wrong |= 4;
      FileTime time;
      FileGetTime(dir / "NEWS.001", time);
      if (time.year != -1) wrong |= 8;
      FileSetTime(dir / "NEWS.001", 2020, 1, 1, 0, 0, 0);
      return wrong;
    });
    EXPECT_EQ(DescribeStatus(status), "exit code 0") << c.what;
  }
  // A link to a file is that file.
  TempDirectory dir;
  WriteBytes(dir / "real", "x");
  std::filesystem::create_symlink(dir / "real", dir / "NEWS.001");
  EXPECT_TRUE(FileExists(dir / "NEWS.001"));
  int fd = OpenRegularFile(dir / "news.001", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads block again as usual
  close(fd);
}

TEST(FilesTest, RemovingAndRenamingALinkLeavesWhatItPointsAt) {
  TempDirectory dir;
  WriteBytes(dir / "target", "kept");
  std::filesystem::create_symlink(dir / "target", dir / "NEWS.002");
  std::filesystem::create_symlink(dir / "target", dir / "NEWS.003");
  EXPECT_TRUE(RenameFile(dir / "news.003", dir / "NEWS.001"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "NEWS.001"));
  EXPECT_TRUE(RemoveFile(dir / "NEWS.002"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "NEWS.002")));
  EXPECT_EQ(ReadBytes(dir / "target"), "kept");
}

// A prefix padded with "./" once took a minute per conference: every component
// copied the whole name. It must come out short enough to open.
TEST(FilesTest, AMegabyteOfDotSlashesIsFoundInOnePass) {
  TempDirectory dir;
  std::filesystem::create_directory(dir / "Conf");
  WriteBytes(dir / "Conf/NEWS.001", "00-00-00\r\nnews\r\n");
  std::string padding;
  for (int i = 0; i < 512 * 1024; ++i) padding += "./";
  const std::string name = dir.path() + "/" + padding + "conf/" + padding + "news.001";
  EXPECT_EQ(FindExisting(name), dir / "Conf/NEWS.001");
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(PathForWriting(dir.path() + "/" + padding + "CONF/NEWSG.001"), dir / "Conf/NEWSG.001");
  EXPECT_EQ(FindExisting(dir.path() + "/" + padding + "news.002"), "");
  // A run of them is skipped whole, but never the dot that starts a name.
  WriteBytes(dir / ".Hidden", "x");
  EXPECT_EQ(FindExisting(dir.path() + "/" + padding + ".hidden"), dir / ".Hidden");
  EXPECT_EQ(FindExisting(dir.path() + "////////" + padding + "//////////conf/./news.001"), dir / "Conf/NEWS.001");
  EXPECT_EQ(FindExisting(dir.path() + "/./././.hidden"), dir / ".Hidden");
  // Components that cannot be dropped make a name too long for the system: not found.
  std::string climbing;
  for (int i = 0; i < 512 * 1024; ++i) climbing += "Conf/../";
  EXPECT_EQ(FindExisting(dir.path() + "/" + climbing + "Conf/news.001"), "");
}

TEST(FilesTest, BothFilesOfAPairAreReplacedOrNeither) {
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

TEST(FilesTest, OnlyFilesAreReplaced) {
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

// A killed run leaves its temporaries; the next one that writes there clears
// them, but never a live writer's, a stranger's file or what a link points at.
TEST(FilesTest, TemporariesThatARunLeftAreRemovedByTheNextWriter) {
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
      {".noticor-a1B2c3", 3600, false, true},   // a killed run's
      {".noticor-Zz9999", 11 * 60, false, true},
      {".noticor-live01", 60, false, false},    // a writer at work now
      {".noticor-toolong", 3600, false, false}, // not our pattern
      {".noticor-ab_123", 3600, false, false},
      {"NEWS", 3600, false, false},
      {".noticor-link00", 3600, true, false},   // never through or as a link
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

// Inside a scope the folder is read once: looking names up, in any case,
// costs no call to the system, and a missing name costs one exact probe.
TEST(FilesTest, AnIndexedFolderIsReadOnceAndLookupsCostNothing) {
  TempDirectory dir;
  for (int n = 1; n <= 300; ++n) WriteBytes(dir / ("News." + std::to_string(n)), "x");
  FolderIndexScope scope;
  EXPECT_EQ(FindExisting(dir / "NEWS.1"), dir / "News.1");  // reads the folder
  const SystemCallCounter counted;
  for (int n = 1; n <= 300; ++n) EXPECT_EQ(FindExisting(dir / ("news." + std::to_string(n))), dir / ("News." + std::to_string(n)));
  EXPECT_EQ(PathForWriting(dir / "NEWSG.1"), dir / "NEWSG.1");
  EXPECT_EQ(counted.Calls(), 0);
  EXPECT_EQ(FindExisting(dir / "NEWS.301"), "");
  EXPECT_EQ(counted.Calls(), 1);
}

// The index follows what the run itself renames, creates and removes, and
// what another process does meanwhile: an exact name it made is found, and a
// name it took away is looked for afresh when the operation on it fails.
TEST(FilesTest, TheIndexFollowsTheRunAndNoticesOtherProcesses) {
  TempDirectory dir;
  WriteBytes(dir / "a.001", "one");
  WriteBytes(dir / "a.002", "two");
  FolderIndexScope scope;
  ASSERT_EQ(FindExisting(dir / "A.001"), dir / "a.001");

  EXPECT_TRUE(RenameWithoutReplacing(dir / "A.002", dir / "A.003"));
  EXPECT_EQ(FindExisting(dir / "a.002"), "");
  EXPECT_EQ(FindExisting(dir / "a.003"), dir / "A.003");
  EXPECT_FALSE(RenameWithoutReplacing(dir / "A.001", dir / "a.003"));  // the moved name, in another case
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(RemoveFile(dir / "A.003"));
  EXPECT_EQ(FindExisting(dir / "a.003"), "");
  ReplacementFile news;
  ASSERT_TRUE(news.Open(dir / "News.Txt"));
  ASSERT_TRUE(news.WriteLine("new"));
  ASSERT_TRUE(news.Commit());
  EXPECT_EQ(FindExisting(dir / "NEWS.TXT"), dir / "News.Txt");

  WriteBytes(dir / "B.001", "made elsewhere");
  EXPECT_EQ(FindExisting(dir / "B.001"), dir / "B.001");
  EXPECT_EQ(FindExisting(dir / "b.001"), dir / "B.001");  // taken into the index by the exact probe
  std::filesystem::remove(dir / "a.001");
  WriteBytes(dir / "A.001", "replaced elsewhere");
  const int fd = OpenRegularFile(dir / "a.001", O_RDONLY);  // the index's a.001 is gone: read again
  ASSERT_GE(fd, 0);
  char text[32] = {};
  EXPECT_EQ(read(fd, text, sizeof text), 18);
  EXPECT_STREQ(text, "replaced elsewhere");
  close(fd);
  std::filesystem::remove(dir / "A.001");
  EXPECT_FALSE(RemoveFile(dir / "a.001"));
}

// Without a scope nothing is kept: a name another process makes in another case is found at once.
TEST(FilesTest, OutsideAScopeEveryLookupSeesTheFolderAsItIs) {
  TempDirectory dir;
  WriteBytes(dir / "a.001", "x");
  {
    FolderIndexScope scope;
    EXPECT_EQ(FindExisting(dir / "A.002"), "");
  }
  WriteBytes(dir / "a.002", "y");
  EXPECT_EQ(FindExisting(dir / "A.002"), dir / "a.002");
}

// The file test that the entry count makes: a file that stands but cannot be
// opened is told from one that is not there, with the cause.
TEST(FilesTest, ProbeFileTellsAFileThatCannotBeOpenedFromAMissingOne) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    ChildLimit limit;
    FileFound found;
    int error;
  } cases[] = {
      {"a file", [](const std::string& path) { WriteBytes(path, "x"); }, ChildLimit::None, FileFound::Readable, 0},
      {"nothing", [](const std::string&) {}, ChildLimit::None, FileFound::Missing, ENOENT},
      {"a link to nothing", [](const std::string& path) { std::filesystem::create_symlink("nowhere", path); },
       ChildLimit::None, FileFound::Missing, ENOENT},
      {"a folder", [](const std::string& path) { MakeHostile(Hostile::Folder, path); }, ChildLimit::None,
       FileFound::Missing, EEXIST},
      {"a link to /dev/zero", [](const std::string& path) { MakeHostile(Hostile::LinkToDevZero, path); },
       ChildLimit::None, FileFound::Missing, EEXIST},
      {"a file with no descriptor left", [](const std::string& path) { WriteBytes(path, "x"); },
       ChildLimit::NoDescriptorLeft, FileFound::Unreadable, EMFILE},
      {"a file of mode 000", [](const std::string& path) { WriteUnreadable(path, "x"); }, ChildLimit::Unprivileged,
       FileFound::Unreadable, EACCES},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    c.make(dir / "NEWS.001");
    HandOver(dir.path());
    const int status = RunInLimitedChild(c.limit, [&] {
      int error = -1;
      const FileFound found = ProbeFile(dir / "NEWS.001", error);
      // FileExists says yes to a readable file alone.
      if (FileExists(dir / "NEWS.001") != (found == FileFound::Readable)) return 255;
      return static_cast<int>(found) * 100 + error;
    });
    if (NotPossibleHere(status)) continue;
    EXPECT_EQ(DescribeStatus(status), "exit code " + std::to_string(static_cast<int>(c.found) * 100 + c.error))
        << c.what;
  }
}
