#include "app/import_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "door/host/host_state.h"
#include "door/system/dos_names.h"
#include "door/system/text_reader.h"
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
    news.settings.Conference(1).entryPrefix = "news/GENERAL";
    news.configurationName = "noticor.cfg";
    hostState.usersFile = root + "/door/USERS";
    hostState.lines.hostDirectory = root + "/host";
    hostState.lines.hostType = HostType::Pcboard;
    DoorRunsIn(root + "/door");
  }

  // The conferences share news/ with the current one, General: Sysop and Board
  // have passwords, Public and Mirror (whose entries are General's graphics
  // copies) too and not. Every file holds one line naming it.
  void SetUpBoard() {
    const std::string door = dir / "door";
    news.settings.conferences.resize(5);
    news.settings.Conference(1) = {"General", "news/GENERAL", "GENNEWS", "GENNEWSG", ""};
    news.settings.Conference(2) = {"Sysop", "news/SYS", "SYSNEWS", "news/SYSNEWSG", "SECRET"};
    news.settings.Conference(3) = {"Public", "news/PUB", "PUBNEWS", "PUBNEWSG", "   "};
    news.settings.Conference(4) = {"Board", "news/BRD", "BRDNEWS", "BRDNEWSG", "BOARD"};
    news.settings.Conference(5) = {"Mirror", "news/GENERALG", "MIRNEWS", "MIRNEWSG", "MIRROR"};
    for (const char* name : {"news/SYS.001",    "news/SYSG.001",        "news/SYS.000",
                             "news/sysg.000",   "news/SYS.1000",        "news/SYS.003",
                             "news/Sys.Jnl",    "news/SYS.LCK",         "SYSNEWS",
                             "news/SYSNEWSG",   "news/GENERAL.001",     "news/GENERALG.001",
                             "GENNEWS",         "news/PUB.001",         "PUBNEWS",
                             "news/BRD.001",    "news/.noticor-AbC123", "seen.txt",
                             "news/SYSTEM.001", "news/SYS.TXT",         "sysnews",
                             "board.txt"})
      WriteBytes(door + "/" + name, std::string(name) + "\r\n");
    news.entryCount = 1;
    // Sysop's entry 2 is a file of the door's directory under a link.
    ASSERT_EQ(symlink("../seen.txt", (door + "/news/SYS.002").c_str()), 0);
    ASSERT_EQ(symlink("news/SYS.001", (door + "/alias.txt").c_str()), 0);
    ASSERT_EQ(symlink("board.txt", (door + "/BRDNEWS").c_str()), 0);
    ASSERT_EQ(link((door + "/news/SYS.003").c_str(), (door + "/second.txt").c_str()), 0);
    ASSERT_EQ(link((dir / "outside/secret.txt").c_str(), (door + "/hard.txt").c_str()), 0);
    WriteBytes(door + "/node2.cfg", kNodeConfiguration);
    WriteBytes(door + "/node2.txt", kNodeConfiguration);
    // Numbers on every line, the third too: no configuration.
    std::string numbers;
    for (int i = 1; i <= 20; ++i) numbers += std::to_string(i) + "\r\n";
    WriteBytes(door + "/numbers.txt", numbers);
    // A configuration cut before its first record holds no password.
    WriteBytes(door + "/short.cfg", kNodeConfiguration.substr(0, kNodeConfiguration.find("General")));
  }

  static inline const std::string kNodeConfiguration =
      "/bbs/node2\r\nMY BOARD\r\n1\r\n\r\nRED\r\nBLUE\r\nmagenta\r\ncyan\r\n\x1b[0;1;33m\r\n1\r\n\r\n"
      "General\r\nnews/GENERAL\r\nNEWS\r\nNEWSG\r\n\r\nSysop\r\nnews/SYS\r\nSYSNEWS\r\nnews/SYSNEWSG\r\nSECRET\r\n";

  // Imports typed through the editor's F and then as a whole entry with I, both
  // names the same; accepted, the file's lines become the body and the entry,
  // refused, each import answers as for a missing file and nothing is saved.
  void ExpectAtBothImports(const std::string& typed, bool accepted) {
    const std::string source = FindExisting(typed);
    AddStyleOne("\r", {"f\r", typed + "\r", "s\r"});
    std::string shown = CallerReceived();
    if (accepted) {
      EXPECT_EQ(SavedBody(news.entryCount), FileLines(source)) << typed;
      EXPECT_NE(shown.find("File Imported!\r\n"), std::string::npos) << typed;
    } else {
      EXPECT_EQ(SavedBody(news.entryCount), std::vector<std::string>{}) << typed;
      EXPECT_NE(shown.find("File (" + typed + ") not found!\r\n"), std::string::npos) << typed;
    }
    if (typed.size() > kWholeEntryNameWidth) return;
    const int before = news.entryCount;
    if (accepted) Script({"i\r", typed + "\r", typed + "\r", "\r"});
    else Script({"i\r", typed + "\r", "q\r"});
    AddNews();
    shown = CallerReceived();
    if (accepted) {
      ASSERT_EQ(news.entryCount, before + 1) << typed;
      EXPECT_EQ(ReadBytes(PlainName(before + 1)), "00-00-00\r\n" + ReadBytes(source)) << typed;
      EXPECT_EQ(ReadBytes(GraphicsName(before + 1)), "00-00-00\r\n" + ReadBytes(source)) << typed;
    } else {
      EXPECT_EQ(news.entryCount, before) << typed;
      EXPECT_NE(shown.find("(" + typed + " Not Found)\r\n"), std::string::npos) << typed;
    }
  }

  // The longest name the whole-entry import reads.
  static constexpr size_t kWholeEntryNameWidth = 25;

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
    hostState.lines.hostType = HostType::Pcboard;
    EXPECT_EQ(!ImportablePath(c.typed).empty(), c.remote) << "remote " << c.typed;
    hostState.lines.hostType = HostType::Local;
    EXPECT_EQ(!ImportablePath(c.typed).empty(), c.local) << "local " << c.typed;
  }
  hostState.lines.hostType = HostType::Pcboard;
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
  hostState.lines.hostType = HostType::Local;
  Script({"i\r", "link.txt\r", "DOOR.SYS\r", "\r"});
  AddNews();
  EXPECT_EQ(news.entryCount, 2);
  EXPECT_EQ(ReadBytes(PlainName(2)), "00-00-00\r\noutside/secret.txt\r\n");
  EXPECT_EQ(ReadBytes(GraphicsName(2)), "00-00-00\r\ndoor/DOOR.SYS\r\n");
}

// The board's conferences beside the door's files.
class ImportBoardTest : public ImportNamesTest {
 protected:
  void SetUp() override {
    ImportNamesTest::SetUp();
    SetUpBoard();
  }
};

// Each case in a remote run (refused or accepted as marked) and in a local run
// (accepted: the sysop may import any file), through F and through I.
TEST_F(ImportBoardTest, ARemoteCallerNeverImportsWhatTheMenusWouldNotShowHim) {
  const struct {
    std::string typed;
    bool remote;
  } cases[] = {
      // Sysop has a password: its entries and headers in both styles, of any number and in any case, its
      // journal, lock file and NEWS files, wherever they sit.
      {"news/SYS.001", false},
      {"news/sysg.001", false},
      {"NEWS/SYS.000", false},
      {"news/SYSG.000", false},
      {"news/sys.1000", false},
      {"news/SYS.JNL", false},
      {"news/sys.lck", false},
      {"SYSNEWS", false},
      {"sysnews", false},  // another file, named as Sysop's NEWS file in another case
      {"news/SysNewsG", false},
      {"board.txt", false},  // Board's NEWS file, under a link
      {"seen.txt", false},   // the file that Sysop's entry 2 is a link to
      {"alias.txt", false},  // a link to Sysop's entry 1
      {"news/BRD.001", false},
      // Other names in the same folder, and the conferences a caller reads anyway: his own and public ones.
      {"news/SYSTEM.001", true},
      {"news/SYS.TXT", true},
      {"news/GENERAL.001", true},
      {"news/generalg.001", true},  // also Mirror's entry 1: General shows it to everyone
      {"GENNEWS", true},
      {"news/PUB.001", true},
      {"pubnews", true},
      // A second hard link, to a conference's file or any other.
      {"second.txt", false},
      {"news/SYS.003", false},
      {"hard.txt", false},
      // A configuration of this program under any name; text that is none.
      {"node2.cfg", false},
      {"NODE2.TXT", false},
      {"short.cfg", true},
      {"numbers.txt", true},
      // This program's temporary files hold the text of a file being replaced.
      {"news/.noticor-AbC123", false},
  };
  for (const auto& c : cases) {
    hostState.lines.hostType = HostType::Pcboard;
    EXPECT_EQ(!ImportablePath(c.typed).empty(), c.remote) << "remote " << c.typed;
    ExpectAtBothImports(c.typed, c.remote);
    hostState.lines.hostType = HostType::Local;
    EXPECT_FALSE(ImportablePath(c.typed).empty()) << "local " << c.typed;
    ExpectAtBothImports(c.typed, true);
  }
}

// A caller in a conference with a password imports its files; those of the
// public conferences stay importable and those of the other guarded one do not.
TEST_F(ImportBoardTest, TheCurrentConferencesFilesAreImportableWhateverItsPassword) {
  news.currentConference = 2;
  const struct {
    std::string typed;
    bool remote;
  } cases[] = {
      {"news/SYS.001", true}, {"news/sysg.000", true},         {"SYSNEWS", true}, {"seen.txt", true},
      {"news/SYS.LCK", true}, {"news/GENERALG.001", true},     {"GENNEWS", true}, {"news/BRD.001", false},
      {"second.txt", false},  {"news/.noticor-AbC123", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!ImportablePath(c.typed).empty(), c.remote) << c.typed;
  // From Board the roles change places.
  news.currentConference = 4;
  EXPECT_EQ(ImportablePath("news/SYS.001"), "");
  EXPECT_EQ(ImportablePath("news/BRD.001"), dir / "door/news/BRD.001");
}

// What was checked is what is read: a file put under the name after the check is not.
TEST_F(ImportBoardTest, TheFileCheckedIsTheFileRead) {
  ImportFile file;
  ASSERT_TRUE(file.Open("note.txt"));
  EXPECT_EQ(file.Path(), dir / "door/note.txt");
  ASSERT_EQ(rename("node2.cfg", "note.txt"), 0);
  EXPECT_EQ(ReadBytes(file.ReadingName()), "door/note.txt\r\n");
  TextLineReader reader;
  std::string line;
  ASSERT_TRUE(reader.Open(file.ReadingName()));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "door/note.txt");
  // Checked again, the name now means the configuration.
  EXPECT_FALSE(file.Open("note.txt"));
  EXPECT_EQ(file.ReadingName(), "");
}

// The rule that tells a configuration from other text, its lines read as the configuration reader reads them.
TEST(ReadsAsConfigurationTest, AConfigurationUnderAnyNameAndNoOtherText) {
  TempDirectory dir;
  const std::string head = "c:\\pcb\r\nMY BOARD\r\n1\r\n\r\n";
  const std::string colours = "RED\r\nBLUE\r\nMAGENTA\r\nCYAN\r\nYELLOW\r\n";
  const std::string styles = "1\r\n\r\n";
  const std::string record = "General\r\nnews/GEN\r\nNEWS\r\nNEWSG\r\nSECRET\r\n";
  const std::string badColours = "PINK\r\nPINK\r\nPINK\r\nPINK\r\nPINK\r\n";
  std::string numbers;
  for (int i = 1; i <= 20; ++i) numbers += std::to_string(i) + "\r\n";
  std::string art;
  for (int i = 1; i <= 20; ++i)
    art += (i % 2 ? "\x1b[0;1;3" + std::to_string(i % 8) + "m" : "\x1b[31m#### ##") + std::string("\r\n");
  const struct {
    const char* what;
    std::string bytes;
    bool configuration;
  } cases[] = {
      {"whole", head + colours + styles + record, true},
      {"the password left out", head + colours + styles + "General\r\nnews/GEN\r\nNEWS\r\nNEWSG\r\n", true},
      {"one colour of five", head + "red\r\nX\r\nX\r\nX\r\nX\r\n" + styles + record, true},
      {"colours as lone sequences", head + "\x1b[0;1;33m\r\n\x1b[32;1m\r\nX\r\nX\r\nX\r\n" + styles + record, true},
      {"host type with a comma", "x\r\ny\r\n  0,GAP\r\n\r\n" + colours + styles + record, true},
      {"line ends of Linux", "x\ny\n2\n\nRED\nRED\nRED\nRED\nRED\n1\n\nGeneral\nnews/GEN\nNEWS\nNEWSG\nPW\n", true},
      {"no record", head + colours + styles, false},
      {"a blank entry prefix", head + colours + styles + "General\r\n   \r\nNEWS\r\nNEWSG\r\nSECRET\r\n", false},
      {"host type not a number", "x\r\ny\r\nGAP\r\n\r\n" + colours + styles + record, false},
      {"no colour", head + badColours + styles + record, false},
      {"a sequence with text after it", head + "\x1b[31mRed\r\nX\r\nX\r\nX\r\nX\r\n" + styles + record, false},
      {"numbers", numbers, false},
      {"ANSI art", art, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / "file", c.bytes);
    EXPECT_EQ(ReadsAsConfiguration(dir / "file"), c.configuration) << c.what;
  }
  EXPECT_FALSE(ReadsAsConfiguration(dir / "missing"));
}

}  // namespace
