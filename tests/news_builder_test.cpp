#include "app/news_builder.h"

#include <gtest/gtest.h>

#include <ctime>

#include "app/renumber_journal.h"
#include "door/system/file_operations.h"
#include "door/system/file_times.h"
#include "news_fixture.h"

namespace {

class NewsBuilderTest : public NewsConference {
 protected:
  FileTime TimeOf(const std::string& name) {
    FileTime time;
    FileGetTime(name, time);
    return time;
  }
};

bool SameTime(const FileTime& a, const FileTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

}  // namespace

TEST_F(NewsBuilderTest, HeaderThenEntriesNewestFirstWithoutStamps) {
  WriteBytes(At("GENERAL.000"), "== Header ==\r\n");
  WriteBytes(At("GENERALG.000"), "\x1b[1m== Header ==\r\nsecond\r\n");
  WriteEntry(1, "00-00-00", "first");
  WriteEntry(2, "12-31-99", "second");
  WriteEntry(3, "04-01-25", "third");
  WriteBytes(At("NEWS"), "an old NEWS file that is much longer than the new one will be\r\n");
  news.entryCount = 3;
  BuildNewsFiles();
  EXPECT_EQ(ReadBytes(At("NEWS")),
            "== Header ==\r\nthird one\r\nthird two\r\nsecond one\r\nsecond two\r\nfirst one\r\nfirst two\r\n");
  EXPECT_EQ(ReadBytes(At("NEWSG")),
            "\x1b[1m== Header ==\r\nsecond\r\n"
            "G:third one\r\nG:third two\r\nG:second one\r\nG:second two\r\nG:first one\r\nG:first two\r\n");
  EXPECT_TRUE(news.fileProblems.empty());
  // Only the entries and the two NEWS files: no temporary file is left behind.
  EXPECT_EQ(Files().size(), 10u);
}

TEST_F(NewsBuilderTest, EntriesAreCopiedLineByLineAsRead) {
  WriteBytes(PlainName(1), "00-00-00\nwritten on Linux\n\nlast without end");
  WriteBytes(GraphicsName(1), "00-00-00\r\n");  // nothing beyond the stamp: adds nothing
  news.entryCount = 1;
  BuildNewsFiles();
  EXPECT_EQ(ReadBytes(At("NEWS")), "written on Linux\r\n\r\nlast without end\r\n");
  EXPECT_TRUE(FileExists(At("NEWSG")));
  EXPECT_EQ(ReadBytes(At("NEWSG")), "");
}

TEST_F(NewsBuilderTest, AMissingGraphicsCopyGivesItsPlainLinesToTheGraphicsFile) {
  WriteEntry(1, "00-00-00", "one");
  WriteEntry(2, "00-00-00", "two", false);
  news.entryCount = 2;
  BuildNewsFiles();
  EXPECT_EQ(ReadBytes(At("NEWSG")), "two one\r\ntwo two\r\nG:one one\r\nG:one two\r\n");
}

TEST_F(NewsBuilderTest, MissingEntriesAreLeftOut) {
  WriteEntry(1, "00-00-00", "one");
  WriteBytes(GraphicsName(2), "00-00-00\r\nG:orphan\r\n");  // no plain copy: no entry
  WriteEntry(3, "00-00-00", "three");
  news.entryCount = 3;
  BuildNewsFiles();
  EXPECT_EQ(ReadBytes(At("NEWS")), "three one\r\nthree two\r\none one\r\none two\r\n");
  EXPECT_EQ(ReadBytes(At("NEWSG")), "G:three one\r\nG:three two\r\nG:one one\r\nG:one two\r\n");
}

TEST_F(NewsBuilderTest, NothingToShowRemovesBothNewsFiles) {
  WriteBytes(At("NEWS"), "old\r\n");
  WriteBytes(At("NEWSG"), "old\r\n");
  news.entryCount = 0;
  BuildNewsFiles();
  EXPECT_TRUE(Files().empty());
  // Entries whose plain copies hold only their stamps show nothing either.
  WriteBytes(At("NEWSG"), "old\r\n");
  WriteBytes(PlainName(1), "00-00-00\r\n");
  WriteBytes(GraphicsName(1), "00-00-00\r\ngraphics text\r\n");
  news.entryCount = 1;
  BuildNewsFiles();
  EXPECT_EQ(Files(), (std::vector<std::string>{"GENERAL.001", "GENERALG.001"}));
  EXPECT_TRUE(news.fileProblems.empty());
}

TEST_F(NewsBuilderTest, HeaderOnlyGivesTheHeaderDatedLikeIt) {
  WriteBytes(At("GENERAL.000"), "plain header\r\n");
  WriteBytes(At("GENERALG.000"), "graphics header\r\n");
  FileSetTime(At("GENERAL.000"), 2024, 11, 2, 8, 15, 42);
  news.entryCount = 0;
  BuildNewsFiles();
  EXPECT_EQ(ReadBytes(At("NEWS")), "plain header\r\n");
  EXPECT_EQ(ReadBytes(At("NEWSG")), "graphics header\r\n");
  EXPECT_TRUE(SameTime(TimeOf(At("NEWS")), {2024, 11, 2, 8, 15, 42}));
  EXPECT_TRUE(SameTime(TimeOf(At("NEWSG")), {2024, 11, 2, 8, 15, 42}));
}

TEST_F(NewsBuilderTest, NewsFilesTakeTheNewestEntrysDateWhenBeforeToday) {
  WriteBytes(At("GENERAL.000"), "header\r\n");
  FileSetTime(At("GENERAL.000"), 2020, 1, 1, 0, 0, 0);
  WriteEntry(1, "00-00-00", "older");
  FileSetTime(PlainName(1), 2025, 2, 1, 9, 0, 0);
  WriteEntry(2, "00-00-00", "newest");
  FileSetTime(PlainName(2), 2025, 3, 14, 14, 30, 16);  // yesterday for the test clock
  news.entryCount = 2;
  BuildNewsFiles();
  EXPECT_TRUE(SameTime(TimeOf(At("NEWS")), {2025, 3, 14, 14, 30, 16}));
  EXPECT_TRUE(SameTime(TimeOf(At("NEWSG")), {2025, 3, 14, 14, 30, 16}));

  // Written today: the NEWS files keep the time of the build itself.
  FileSetTime(PlainName(2), 2025, 3, 15, 8, 0, 0);
  time_t before = time(nullptr);
  BuildNewsFiles();
  struct stat info;
  ASSERT_EQ(stat(At("NEWSG").c_str(), &info), 0);
  EXPECT_GE(info.st_mtime, before - 2);
  EXPECT_FALSE(SameTime(TimeOf(At("NEWS")), {2025, 3, 15, 8, 0, 0}));
}

TEST_F(NewsBuilderTest, AFailedBuildLeavesTheOldNewsFiles) {
  WriteEntry(1, "00-00-00", "one");
  news.entryCount = 1;
  WriteBytes(At("NEWS"), "old plain\r\n");
  WriteBytes(At("NEWSG"), "old graphics\r\n");

  // The graphics NEWS file cannot be created: the plain one is not touched either.
  news.settings.Conference(1).graphicsNewsFile = At("missing/NEWSG");
  BuildNewsFiles();
  EXPECT_EQ(ReadBytes(At("NEWS")), "old plain\r\n");
  ASSERT_EQ(news.fileProblems.size(), 1u);
  EXPECT_EQ(news.fileProblems[0], "Cannot create NEWS file " + At("missing/NEWSG") + ": No such file or directory");
  news.settings.Conference(1).graphicsNewsFile = At("NEWSG");
  news.fileProblems.clear();

  // The disk refuses the data part-way, as a full disk would.
  std::string big(2000, 'x');
  WriteBytes(PlainName(1), "00-00-00\r\n" + big + "\r\n" + big + "\r\n");
  {
    FileSizeLimit limit(3000);
    BuildNewsFiles();
  }
  EXPECT_EQ(ReadBytes(At("NEWS")), "old plain\r\n");
  EXPECT_EQ(ReadBytes(At("NEWSG")), "old graphics\r\n");
  EXPECT_EQ(news.fileProblems.size(), 1u);
  EXPECT_EQ(Files().size(), 4u);  // no temporary left behind

  news.fileProblems.clear();
  BuildNewsFiles();  // with room again, the build goes through
  EXPECT_EQ(ReadBytes(At("NEWS")), big + "\r\n" + big + "\r\n");
  EXPECT_TRUE(news.fileProblems.empty());
}

TEST_F(NewsBuilderTest, AnUnfinishedRenumberingLeavesTheOldNewsFiles) {
  WriteEntry(1, "00-00-00", "one");
  WriteEntry(3, "00-00-00", "three");
  news.entryCount = 1;  // a run that could not finish the journal never counted past the gap
  WriteBytes(At("NEWS"), "old plain\r\n");
  WriteBytes(At("NEWSG"), "old graphics\r\n");
  WriteBytes(JournalName(), "not a journal this program can read\r\n");
  BuildNewsFiles();
  EXPECT_EQ(ReadBytes(At("NEWS")), "old plain\r\n") << "entry 3 would vanish from the NEWS file";
  EXPECT_EQ(ReadBytes(At("NEWSG")), "old graphics\r\n");
  ASSERT_EQ(news.fileProblems.size(), 1u);
  EXPECT_EQ(news.fileProblems[0],
            "Not written: NEWS files wait for renumbering journal " + JournalName() + " to be finished");
}

// Boards link the NEWS files into the host's display folder; the link must survive every build.
TEST_F(NewsBuilderTest, LinkedNewsFilesAreRebuiltAndRemovedWhereTheyPoint) {
  std::filesystem::create_directories(At("display"));
  WriteBytes(At("display/NEWS.TXT"), "old\r\n");
  std::filesystem::create_symlink("display/NEWS.TXT", At("NEWS"));
  std::filesystem::create_symlink(At("display/NEWSG.TXT"), At("NEWSG"));  // its end is not there yet
  WriteEntry(1, "00-00-00", "one");
  news.entryCount = 1;
  BuildNewsFiles();
  EXPECT_TRUE(news.fileProblems.empty());
  EXPECT_TRUE(std::filesystem::is_symlink(At("NEWS")));
  EXPECT_TRUE(std::filesystem::is_symlink(At("NEWSG")));
  EXPECT_EQ(ReadBytes(At("display/NEWS.TXT")), "one one\r\none two\r\n");
  EXPECT_EQ(ReadBytes(At("display/NEWSG.TXT")), "G:one one\r\nG:one two\r\n");

  // Nothing left to show: the files go, the links stay for the next build.
  RemoveFile(PlainName(1));
  RemoveFile(GraphicsName(1));
  news.entryCount = 0;
  BuildNewsFiles();
  EXPECT_TRUE(news.fileProblems.empty());
  EXPECT_FALSE(std::filesystem::exists(At("display/NEWS.TXT")));
  EXPECT_FALSE(std::filesystem::exists(At("display/NEWSG.TXT")));
  EXPECT_TRUE(std::filesystem::is_symlink(At("NEWS")));
  EXPECT_TRUE(std::filesystem::is_symlink(At("NEWSG")));
  BuildNewsFiles();  // already gone: no failure to report
  EXPECT_TRUE(news.fileProblems.empty());
  EXPECT_EQ(Files(), (std::vector<std::string>{"NEWS", "NEWSG", "display"}));
}

// A NEWS name that means a file the run reads is refused, however it is
// written: neither NEWS file is touched and the problem names it.
TEST_F(NewsBuilderTest, ANewsNameThatIsAnInputIsRefused) {
  std::filesystem::create_directory(At("sub"));
  std::filesystem::create_symlink(At("news.cfg"), At("cfglink"));
  news.configurationName = At("news.cfg");
  news.settings.conferences.resize(2);
  news.settings.Conference(2) = {"  Other  ", At("sub/OTHER"), At("sub/ONEWS"), At("sub/ONEWSG"), ""};
  const struct {
    const char* what;
    std::string name;
    std::string input;
  } cases[] = {
      {"the configuration", At("news.cfg"), "the configuration file"},
      {"the configuration, in another case", At("NEWS.CFG"), "the configuration file"},
      {"the configuration, through a link", At("cfglink"), "the configuration file"},
      {"the configuration, through a longer path", At("sub/../news.cfg"), "the configuration file"},
      {"an entry of its own", At("GENERAL.001"), "an entry file of General"},
      {"an entry's graphics copy, in another case", At("generalg.002"), "an entry file of General"},
      {"an entry number not yet written", At("GENERAL.012"), "an entry file of General"},
      {"the header of another conference", At("sub/OTHERG.000"), "an entry file of Other"},
      {"the journal", At("GENERAL.JNL"), "an entry file of General"},
  };
  for (const auto& c : cases) {
    WriteBytes(At("news.cfg"), "configuration\r\n");
    WriteEntry(1, "00-00-00", "first");
    WriteEntry(2, "00-00-00", "second");
    WriteBytes(At("sub/OTHERG.000"), "other header\r\n");
    WriteBytes(At("NEWSG"), "old\r\n");
    news.entryCount = 2;
    news.fileProblems.clear();
    for (int which = 0; which < 2; ++which) {
      ConferenceRecord& conference = news.settings.Conference(1);
      conference.plainNewsFile = which == 0 ? c.name : At("NEWS");
      conference.graphicsNewsFile = which == 0 ? At("NEWSG") : c.name;
      BuildNewsFiles();
      ASSERT_EQ(news.fileProblems.size(), 1u) << c.what;
      EXPECT_EQ(news.fileProblems[0], "Not written: NEWS file " + c.name + " is " + c.input) << c.what;
      news.fileProblems.clear();
      EXPECT_EQ(ReadBytes(At("news.cfg")), "configuration\r\n") << c.what;
      EXPECT_EQ(ReadBytes(PlainName(1)), "00-00-00\r\nfirst one\r\nfirst two\r\n") << c.what;
      EXPECT_EQ(ReadBytes(At("sub/OTHERG.000")), "other header\r\n") << c.what;
      EXPECT_EQ(ReadBytes(At("NEWSG")), "old\r\n") << c.what;  // the other NEWS file is left too
      EXPECT_FALSE(FileExists(At("NEWS"))) << c.what;
      EXPECT_FALSE(FileExists(At("GENERAL.012"))) << c.what;
    }
  }
  // Names that only look alike are written.
  news.settings.Conference(1).plainNewsFile = At("GENERAL.NWS");
  news.settings.Conference(1).graphicsNewsFile = At("sub/OTHER.01");
  BuildNewsFiles();
  EXPECT_TRUE(news.fileProblems.empty());
  EXPECT_EQ(ReadBytes(At("GENERAL.NWS")), "second one\r\nsecond two\r\nfirst one\r\nfirst two\r\n");
}

// A copy that stands but cannot be read fails the build: the old NEWS files
// stay whole, and the copy is named with the cause. Only a missing graphics
// copy gives way to the plain lines.
TEST_F(NewsBuilderTest, ACopyThatCannotBeReadLeavesTheOldNewsFiles) {
  for (const std::string copy : {"GENERAL.002", "GENERALG.002", "GENERAL.000", "GENERALG.000"}) {
    for (const std::string& name : Files()) std::filesystem::remove_all(At(name));
    WriteBytes(At("GENERAL.000"), "header\r\n");
    WriteBytes(At("GENERALG.000"), "graphics header\r\n");
    for (int n = 1; n <= 3; ++n) WriteEntry(n, "00-00-00", "entry " + std::to_string(n));
    news.entryCount = 3;
    WriteBytes(At("NEWS"), "old plain\r\n");
    WriteBytes(At("NEWSG"), "old graphics\r\n");
    // Reads of /proc/self/mem fail from its start, where nothing is mapped.
    std::filesystem::remove(At(copy));
    std::filesystem::create_symlink("/proc/self/mem", At(copy));
    news.fileProblems.clear();
    BuildNewsFiles();
    EXPECT_EQ(ReadBytes(At("NEWS")), "old plain\r\n") << copy;
    EXPECT_EQ(ReadBytes(At("NEWSG")), "old graphics\r\n") << copy;
    EXPECT_EQ(news.fileProblems, std::vector<std::string>{"Cannot read " + At(copy) + ": Input/output error"}) << copy;
  }
}
