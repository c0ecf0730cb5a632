#include "door/system/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/system/file_operations.h"
#include "door/system/replacement_files.h"
#include "file_watchers.h"
#include "test_support.h"

TEST(DosNamesTest, NamesAreMatchedComponentByComponent) {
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

TEST(DosNamesTest, RelativeNamesAreMatchedFromTheCurrentDirectory) {
  TempDirectory dir;
  std::filesystem::create_directories(dir / "Conf");
  WriteBytes(dir / "Conf/Sample.Cfg", "x");
  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(FindExisting("CONF/SAMPLE.CFG"), "Conf/Sample.Cfg");
  EXPECT_TRUE(FileExists("conf/sample.cfg"));
  std::filesystem::current_path(saved);
}

TEST(DosNamesTest, LinksAreFollowedToTheirEnd) {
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

// A prefix padded with "./" once took a minute per conference: every component
// copied the whole name. It must come out short enough to open.
TEST(DosNamesTest, AMegabyteOfDotSlashesIsFoundInOnePass) {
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

// A folder whose times have stood for a while is listed once for the names
// looked for in it again and again (a display's graphics variant that the
// board does not have); any change to it lists it afresh.
TEST(DosNamesTest, ASettledFolderIsListedAgainOnlyOnceItChanges) {
  TempDirectory dir;
  std::filesystem::create_directories(dir / "News");
  WriteBytes(dir / "News/GENNEWSG", "news");
  const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(dir / "News", longAgo);
  std::filesystem::last_write_time(dir.path(), longAgo);
  auto callsFor = [&](const std::string& name, const std::string& found) {
    SystemCallCounter counter;
    EXPECT_EQ(FindExisting(dir / name), found.empty() ? "" : dir / found) << name;
    return counter.Calls();
  };
  const long long listing = callsFor("NEWS/GENNEWSGG", "");
  const long long again = callsFor("NEWS/GENNEWSGG", "");
  EXPECT_LT(again, listing);
  EXPECT_EQ(callsFor("news/gennewsg", "News/GENNEWSG"), again);
  // Made behind the door's back, and found at once: only its folder is listed again.
  WriteBytes(dir / "News/GenNewsGG", "graphics");
  const long long changed = callsFor("NEWS/GENNEWSGG", "News/GenNewsGG");
  EXPECT_GT(changed, again);
  EXPECT_LT(changed, listing);
  // Gone, with the folder's time put back as it was: its time of change still tells.
  std::filesystem::remove(dir / "News/GenNewsGG");
  std::filesystem::last_write_time(dir / "News", longAgo);
  EXPECT_EQ(callsFor("NEWS/GENNEWSGG", ""), changed);
  // A folder whose time has not stood two seconds (here it is ahead of the
  // clock) might change again within its tick: it is listed every time.
  std::filesystem::last_write_time(dir / "News", std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  const long long unsettled = callsFor("NEWS/GENNEWSGG", "");
  EXPECT_GT(unsettled, again);
  EXPECT_EQ(callsFor("NEWS/GENNEWSGG", ""), unsettled);
}
