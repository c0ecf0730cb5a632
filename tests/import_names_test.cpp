#include "app/import_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/adding_fixture.h"

namespace {

// A board on disk: the door's directory (the current one) with the
// conference's entries in news/, the configuration, a users file and a drop
// file beside them, and files outside it.
class ImportNamesTest : public AddingFixture {
 protected:
  void SetUp() override {
    AddingFixture::SetUp();
    const std::string root = dir.path();
    for (const char* folder : {"door", "door/news", "door/news/sub", "outside", "host"})
      ASSERT_EQ(mkdir((root + "/" + folder).c_str(), 0755), 0);
    for (const char* name : {"door/note.txt", "door/news/entry.txt", "door/news/sub/deep.txt", "outside/secret.txt",
                             "door/USERS", "door/DOOR.SYS", "door/noticor.cfg", "host/PCBOARD.DAT"})
      WriteBytes(root + "/" + name, std::string(name) + "\r\n");
    ASSERT_EQ(symlink("../outside/secret.txt", (root + "/door/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("note.txt", (root + "/door/inside.txt").c_str()), 0);
    ASSERT_EQ(link((root + "/door/noticor.cfg").c_str(), (root + "/door/copy.txt").c_str()), 0);
    news.settings.conferences[1].entryPrefix = "news/GENERAL";
    news.configurationName = "noticor.cfg";
    door.usersFile = root + "/door/USERS";
    door.host.hostDirectory = root + "/host";
    door.host.hostType = HostType::Pcboard;
    DoorRunsIn(root + "/door");
  }

  void DoorRunsIn(const std::string& folder) {
    DoorRunsInConferenceDirectory();
    ASSERT_EQ(chdir(folder.c_str()), 0);
  }
};

TEST_F(ImportNamesTest, ARemoteCallerReadsOnlyTheDoorsAndTheConferencesFiles) {
  const std::string root = dir.path();
  const struct {
    std::string typed;
    bool remote, local;
  } cases[] = {
      {"note.txt", true, true},
      {"NOTE.TXT", true, true},  // found in any case
      {root + "/door/note.txt", true, true},
      {"news/entry.txt", true, true},
      {"inside.txt", true, true},
      {"../outside/secret.txt", false, true},
      {"news/../../outside/secret.txt", false, true},
      {root + "/outside/secret.txt", false, true},
      {"link.txt", false, true},  // a link out of the directory
      {"news/sub/deep.txt", false, true},
      {"USERS", false, true},
      {"users", false, true},
      {"DOOR.SYS", false, true},
      {"noticor.cfg", false, true},
      {"copy.txt", false, true},  // the configuration under another name
      {root + "/host/PCBOARD.DAT", false, true},
      {"nothere.txt", false, false},
      {"news", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    door.host.hostType = HostType::Pcboard;
    EXPECT_EQ(!ImportablePath(c.typed).empty(), c.remote) << "remote " << c.typed;
    door.host.hostType = HostType::Local;
    EXPECT_EQ(!ImportablePath(c.typed).empty(), c.local) << "local " << c.typed;
  }
  door.host.hostType = HostType::Pcboard;
  EXPECT_EQ(ImportablePath("NOTE.TXT"), root + "/door/note.txt");
}

TEST_F(ImportNamesTest, RefusedNamesReadAsMissingAtBothImports) {
  AddStyleOne("x\r\r", {"f\r", "../outside/secret.txt\r", "f\r", "USERS\r", "f\r", "note.txt\r", "s\r"});
  EXPECT_EQ(SavedBody(1), (std::vector<std::string>{"x", "door/note.txt"}));
  std::string shown = CallerReceived();
  EXPECT_NE(shown.find("File (../outside/secret.txt) not found!\r\n"), std::string::npos);
  EXPECT_NE(shown.find("File (USERS) not found!\r\n"), std::string::npos);
  Script({"i\r", "link.txt\r", "i\r", "note.txt\r", "DOOR.SYS\r", "q\r"});
  AddNews();
  shown = CallerReceived();
  EXPECT_NE(shown.find("(link.txt Not Found)\r\n"), std::string::npos);
  EXPECT_NE(shown.find("(DOOR.SYS Not Found)\r\n"), std::string::npos);
  EXPECT_EQ(news.entryCount, 1);
  // The sysop in local mode may read them.
  door.host.hostType = HostType::Local;
  Script({"i\r", "link.txt\r", "DOOR.SYS\r", "\r"});
  AddNews();
  EXPECT_EQ(news.entryCount, 2);
  EXPECT_EQ(ReadBytes(PlainName(2)), "00-00-00\r\noutside/secret.txt\r\n");
  EXPECT_EQ(ReadBytes(GraphicsName(2)), "00-00-00\r\ndoor/DOOR.SYS\r\n");
}

}  // namespace
