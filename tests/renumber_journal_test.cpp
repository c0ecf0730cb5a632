#include "app/renumber_journal.h"

#include <gtest/gtest.h>

#include "app/expiry.h"
#include "door/system/file_changes.h"
#include "door/system/file_operations.h"
#include "file_watchers.h"
#include "news_fixture.h"

namespace {

class RenumberJournalTest : public NewsConference {
 protected:
  // Writes lines as the conference's journal, each with CR LF.
  void WriteJournal(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    WriteBytes(At("GENERAL.JNL"), bytes);
  }
  // Returns the plain and graphics contents of entry n, "" for a missing copy.
  std::pair<std::string, std::string> Entry(int n) { return {ReadBytes(PlainName(n)), ReadBytes(GraphicsName(n))}; }
  std::pair<std::string, std::string> Written(const std::string& text) {
    return {"00-00-00\r\n" + text + " one\r\n" + text + " two\r\n",
            "00-00-00\r\nG:" + text + " one\r\nG:" + text + " two\r\n"};
  }
};

}  // namespace

TEST_F(RenumberJournalTest, APlanReadsBackAsWrittenAndADamagedOneIsRefused) {
  const RenumberPlan plan{{2, 5}, {{3, 2, true}, {4, 3, false}, {6, 4, true}}};
  RenumberPlan read;
  ASSERT_TRUE(ParseJournal(JournalLines(plan), read));
  EXPECT_EQ(read, plan);

  const std::vector<std::string> lines = JournalLines(plan);
  const std::string first = lines.front(), last = lines.back();
  const struct {
    const char* what;
    std::vector<std::string> lines;
  } damaged[] = {
      {"empty", {}},
      {"cut short: no last line", {first, "remove 2"}},
      {"not ours", {"something else", "remove 2", last}},
      {"a move upward", {first, "move 2 3 both", last}},
      {"moves out of order", {first, "move 4 3 both", "move 3 2 both", last}},
      {"a removal after a move", {first, "move 3 2 both", "remove 5", last}},
      {"an entry both removed and moved", {first, "remove 3", "move 3 2 both", last}},
      {"a number that is none", {first, "remove 0", last}},
      {"a number with more after it", {first, "remove 2x", last}},
      {"an unknown copy", {first, "move 3 2 graphics", last}},
      {"an unknown step", {first, "rename 3 2", last}},
  };
  for (const auto& d : damaged) EXPECT_FALSE(ParseJournal(d.lines, read)) << d.what;
}

// The run stopped between the plain and the graphics rename: the next run
// brings the graphics copy to its plain copy and goes on with the plan.
TEST_F(RenumberJournalTest, AStopBetweenTheTwoCopiesIsMendedByTheNextRun) {
  WriteEntry(1, "00-00-00", "one");
  WriteEntry(2, "00-00-00", "three");                         // entry 3, already moved to 2 ...
  std::filesystem::rename(GraphicsName(2), GraphicsName(3));  // ... all but its graphics copy
  WriteEntry(4, "00-00-00", "four");
  WriteEntry(5, "00-00-00", "five", false);
  WriteBytes(GraphicsName(4) + ".x", "");  // an unrelated file stays
  WriteJournal(JournalLines({{}, {{3, 2, true}, {4, 3, true}, {5, 4, false}}}));
  EXPECT_TRUE(OpenConference(1));
  EXPECT_EQ(news.entryCount, 4);
  EXPECT_EQ(Entry(2), Written("three"));
  EXPECT_EQ(Entry(3), Written("four"));
  EXPECT_EQ(Entry(4), std::make_pair(Written("five").first, std::string()));
  EXPECT_FALSE(FileExists(At("GENERAL.JNL")));
  EXPECT_TRUE(news.fileProblems.empty());
}

// Removals come before any move: until a move is made they are all redone, and
// once one is, none is, so an entry moved into a removed number stays.
TEST_F(RenumberJournalTest, RemovalsAreRedoneOnlyUntilTheFirstMove) {
  const RenumberPlan plan{{2}, {{3, 2, true}}};
  WriteEntry(1, "00-00-00", "one");
  WriteEntry(3, "00-00-00", "three");
  WriteBytes(GraphicsName(2), "01-01-20\r\nG:expired\r\n");  // the plain copy went, the graphics one not yet
  WriteJournal(JournalLines(plan));
  EXPECT_TRUE(FinishInterruptedRenumbering());
  EXPECT_EQ(Entry(2), Written("three"));
  EXPECT_EQ(news.entryCount, 2);

  // The move was made, the journal not yet removed: nothing is undone.
  WriteJournal(JournalLines(plan));
  EXPECT_TRUE(FinishInterruptedRenumbering());
  EXPECT_EQ(Entry(2), Written("three"));
  EXPECT_EQ(Entry(1), Written("one"));
  EXPECT_EQ(Files().size(), 4u);
}

TEST_F(RenumberJournalTest, ADamagedJournalLeavesTheConferenceAsItIs) {
  WriteEntry(1, "00-00-00", "one");
  WriteEntry(3, "01-01-20", "three");
  WriteJournal({"Noticor renumbering journal", "move 3 2 both"});  // no last line
  EXPECT_FALSE(OpenConference(1));
  EXPECT_EQ(news.entryCount, 1);
  ASSERT_EQ(news.fileProblems.size(), 1u);
  EXPECT_EQ(news.fileProblems[0],
            "Renumbering journal " + At("GENERAL.JNL") + " cannot be read: entries left as they are");
  news.entryCount = 3;
  ExpiryCheck();  // refuses as well
  EXPECT_EQ(Entry(3), std::make_pair(std::string("01-01-20\r\nthree one\r\nthree two\r\n"),
                                     std::string("01-01-20\r\nG:three one\r\nG:three two\r\n")));
  EXPECT_TRUE(FileExists(At("GENERAL.JNL")));
}

// Stopped after each single change in turn, the renumbering is finished by the
// next run to what it would have been: every entry once, in order, both copies together.
TEST_F(RenumberJournalTest, AStopAfterAnyChangeIsFinishedByTheNextRun) {
  const std::string kept[] = {"one", "three", "four", "six"};
  for (long long stop = 1;; ++stop) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(entry);
    WriteEntry(1, "00-00-00", "one");
    WriteEntry(2, "01-01-20", "two");
    WriteEntry(3, "00-00-00", "three");
    WriteEntry(4, "00-00-00", "four", false);
    WriteBytes(GraphicsName(5), "00-00-00\r\nG:orphan\r\n");  // a graphics copy of no entry
    WriteEntry(6, "00-00-00", "six");
    WriteEntry(7, "01-01-20", "seven");
    news.entryCount = 7;
    const int status = RunInChild(20, [&] {
      StopAfterFileChanges(stop);
      ExpiryCheck();
      return 0;
    });
    const bool finished = WIFEXITED(status);
    ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << DescribeStatus(status);
    news.fileProblems.clear();
    EXPECT_TRUE(OpenConference(1)) << "stopped after change " << stop;
    news.entryCount = 7;  // the orphan's number is a gap: the count stops there, the sysop types the highest
    ExpiryCheck();
    EXPECT_EQ(news.entryCount, 4) << "stopped after change " << stop;
    for (int n = 1; n <= 4; ++n) {
      const auto expected = n == 3 ? std::make_pair(Written("four").first, std::string()) : Written(kept[n - 1]);
      EXPECT_EQ(Entry(n), expected) << "entry " << n << ", stopped after change " << stop;
    }
    // The entries and what a stopped write left, which the sweep of a later run takes.
    size_t entryFiles = 0;
    for (const std::string& name : Files()) {
      if (name.starts_with(".noticor-")) continue;
      EXPECT_TRUE(name.starts_with("GENERAL.00") || name.starts_with("GENERALG.00"))
          << name << ", stopped after change " << stop;
      ++entryFiles;
    }
    EXPECT_EQ(entryFiles, 8u) << "stopped after change " << stop;  // the orphan at 5 stays: nothing moved onto it
    EXPECT_TRUE(news.fileProblems.empty()) << "stopped after change " << stop;
    if (finished) break;  // the run got through without reaching the stop
  }
}

// A long run of moves, each into the number the one before emptied, is made
// durable a wave at a time, not a move at a time, and only a few of its
// entries take the longer way through the staging names.
TEST_F(RenumberJournalTest, ALongRenumberingSyncsInWavesAndMovesMostEntriesOnce) {
  const struct {
    const char* what;
    int expiredEvery;  // every this many entries, from the first, has expired
  } cases[] = {{"the oldest expired", 1000}, {"every third expired", 3}};
  constexpr int kEntries = 200;
  for (const auto& c : cases) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(entry);
    std::vector<std::string> kept;
    for (int n = 1; n <= kEntries; ++n) {
      const bool expired = (n - 1) % c.expiredEvery == 0;
      WriteEntry(n, expired ? "01-01-20" : "00-00-00", "entry " + std::to_string(n));
      if (!expired) kept.push_back("entry " + std::to_string(n));
    }
    long long folderSyncs = 0, renames = 0;
    FileChangeWatcher before = WatchFileChanges([&](const FileChange& change) {
      folderSyncs += change.kind == FileChange::Kind::SyncFolder;
      renames += change.kind == FileChange::Kind::Rename;
    });
    ExpireCountedEntries();
    WatchFileChanges(std::move(before));
    ASSERT_EQ(news.entryCount, static_cast<int>(kept.size())) << c.what;
    for (int n = 1; n <= news.entryCount; ++n) ASSERT_EQ(Entry(n), Written(kept[static_cast<size_t>(n - 1)])) << c.what;
    // Each kept entry moves, both copies; the journal takes one rename more.
    const long long copiesMoved = 2LL * static_cast<long long>(kept.size()) + 1;
    EXPECT_LT(folderSyncs, 20) << c.what;
    EXPECT_LT(renames, copiesMoved * 5 / 4) << c.what;
    EXPECT_TRUE(news.fileProblems.empty()) << c.what;
  }
}
