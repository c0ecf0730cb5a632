#include "app/entry_writer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/entry_store.h"
#include "door/system/clock.h"
#include "door/system/file_operations.h"
#include "door/system/replacement_files.h"
#include "tests/news_fixture.h"

namespace {

class EntryWriterTest : public NewsConference {
 protected:
  // A copy of one line.
  static CopyWriter Line(const std::string& text) {
    return [text](ReplacementFile& file) { return file.WriteLine(text); };
  }
};

TEST_F(EntryWriterTest, ATakenNumberIsSkippedAndTheCountFollows) {
  WriteEntry(1, "00-00-00", "one");
  WriteEntry(2, "00-00-00", "two");
  news.entryCount = 2;
  // Another node saved number 3 after this one counted.
  WriteBytes(At("GENERAL.003"), "theirs\r\n");
  const StoredEntry stored = StoreNewEntry(Line("mine"), Line("mine G"));
  EXPECT_EQ(stored.outcome, StoredEntry::Outcome::Saved);
  EXPECT_EQ(stored.number, 4);
  EXPECT_EQ(news.entryCount, 4);
  EXPECT_EQ(ReadBytes(At("GENERAL.003")), "theirs\r\n");
  EXPECT_EQ(ReadBytes(At("GENERAL.004")), "mine\r\n");
  EXPECT_EQ(ReadBytes(At("GENERALG.004")), "mine G\r\n");
  // A name in another case is taken just the same.
  WriteBytes(At("general.005"), "lower\r\n");
  EXPECT_EQ(StoreNewEntry(Line("next"), Line("next G")).number, 6);
}

TEST_F(EntryWriterTest, TwoSavesRacingForOneNumberBothLand) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    if (children[i] == 0) {
      char byte;
      // Both start from the same count, as two nodes would.
      if (read(go[0], &byte, 1) != 1) _exit(2);
      // The node that finds the lock held waits for it on the real clock.
      ClockReset();
      const std::string text = "node " + std::to_string(i + 1);
      _exit(StoreNewEntry(Line(text), Line(text + " G")).outcome == StoredEntry::Outcome::Saved ? 0 : 1);
    }
  }
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  close(go[0]);
  close(go[1]);
  EXPECT_EQ(Files(), (std::vector<std::string>{"GENERAL.001", "GENERAL.002", "GENERALG.001", "GENERALG.002"}));
  // Each number holds one node's pair, and the two numbers hold different nodes.
  const std::string first = ReadBytes(At("GENERAL.001")), second = ReadBytes(At("GENERAL.002"));
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadBytes(At("GENERALG.001")), first.substr(0, first.size() - 2) + " G\r\n");
  EXPECT_EQ(ReadBytes(At("GENERALG.002")), second.substr(0, second.size() - 2) + " G\r\n");
  EXPECT_EQ(CountEntries(), 2);
}

TEST_F(EntryWriterTest, AFailedCopyLeavesNoHalfEntry) {
  WriteEntry(1, "00-00-00", "one");
  news.entryCount = 1;
  // The graphics copy's name is taken by a folder: the plain copy goes again.
  ASSERT_EQ(mkdir(At("GENERALG.002").c_str(), 0755), 0);
  EXPECT_EQ(StoreNewEntry(Line("plain"), Line("graphics")).outcome, StoredEntry::Outcome::Failed);
  EXPECT_EQ(news.entryCount, 1);
  EXPECT_FALSE(FileExists(At("GENERAL.002")));
  EXPECT_FALSE(news.fileProblems.empty());
  // A source that cannot be read writes nothing either.
  EXPECT_EQ(SaveImportedEntry("00-00-00", At("gone.txt"), At("gone.ans")).outcome, StoredEntry::Outcome::Failed);
  EXPECT_EQ(Files(), (std::vector<std::string>{"GENERAL.001", "GENERALG.001", "GENERALG.002"}));
  // An entry folder that does not exist.
  news.settings.Conference(1).entryPrefix = At("missing/GENERAL");
  EXPECT_EQ(StoreNewEntry(Line("plain"), Line("graphics")).outcome, StoredEntry::Outcome::Failed);
  EXPECT_EQ(news.entryCount, 1);
}

// An import file whose reads fail makes no entry (an empty or cut-short one would pass for it).
TEST_F(EntryWriterTest, AnImportThatCannotBeReadMakesNoEntry) {
  WriteBytes(At("news.txt"), "plain text\r\n");
  // Reads of /proc/self/mem fail from its start, where nothing is mapped.
  std::filesystem::create_symlink("/proc/self/mem", At("news.ans"));
  EXPECT_EQ(SaveImportedEntry("00-00-00", At("news.txt"), At("news.ans")).outcome, StoredEntry::Outcome::Failed);
  EXPECT_EQ(news.entryCount, 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"news.ans", "news.txt"}));
  EXPECT_EQ(news.fileProblems, std::vector<std::string>{"Cannot read " + At("news.ans") + ": Input/output error"});
}

TEST_F(EntryWriterTest, NoNumberPast999) {
  news.entryCount = 998;
  for (int n = 1; n <= 999; ++n) WriteBytes(PlainName(n), "x\r\n");
  const std::vector<std::string> unchanged = Files();
  EXPECT_EQ(StoreNewEntry(Line("plain"), Line("graphics")).outcome, StoredEntry::Outcome::AreaFull);
  EXPECT_EQ(news.entryCount, 998);
  EXPECT_EQ(Files(), unchanged);
}

}  // namespace
