#include "app/conference_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "app/expiry.h"
#include "door/system/file_operations.h"
#include "news_fixture.h"

namespace {

// The lines a configuration file holds before its conference table.
const std::string kHeadLines =
    "C:\\PCB\r\nTest Board\r\n1\r\n-\r\nRED\r\nGREEN\r\nYELLOW\r\nWHITE\r\nCYAN\r\n1\r\n-\r\n";

class ConferenceLockTest : public NewsConference {
 protected:
  // Writes entry n under base: its one line is text in both copies; expired ones long ago.
  void WriteEntryOf(const std::string& base, int n, bool expired, const std::string& text) {
    const std::string stamp = expired ? "01-01-20" : "00-00-00";
    WriteBytes(At(base + "." + EntryNumberText(n)), stamp + "\r\n" + text + "\r\n");
    WriteBytes(At(base + "G." + EntryNumberText(n)), stamp + "\r\nG:" + text + "\r\n");
  }

  // Returns the texts of the entries under base from 1 up to the first gap;
  // "split" marks an entry whose graphics copy is not its own.
  std::vector<std::string> EntriesOf(const std::string& base) {
    std::vector<std::string> entries;
    for (int n = 1;; ++n) {
      const std::string plain = ReadBytes(At(base + "." + EntryNumberText(n)));
      const std::string graphics = ReadBytes(At(base + "G." + EntryNumberText(n)));
      if (plain.empty()) break;
      const std::string text = plain.substr(10, plain.size() - 12);
      entries.push_back(graphics == plain.substr(0, 10) + "G:" + text + "\r\n" ? text : "split " + text);
    }
    return entries;
  }
};

}  // namespace

// flock belongs to an open file: this run taking its own lock again must not wait for itself.
TEST_F(ConferenceLockTest, ARunTakesItsOwnLockAgainAndAnotherWaitsThenGivesUp) {
  {
    ConferenceLock outer, inner;
    ASSERT_TRUE(outer.Acquire());
    ASSERT_TRUE(inner.Acquire());
    inner.Release();
    // Still held by outer: another open file of the lock cannot have it.
    const int other = open(At("GENERAL.LCK").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    outer.Release();
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);  // the last hold let it go

    // Now the other holds it: the wait runs out (on the test clock: at once) and says busy.
    const LocalDateTime before = ClockNow();
    ConferenceLock waiting;
    EXPECT_FALSE(waiting.Acquire());
    EXPECT_TRUE(waiting.Busy());
    EXPECT_GE(SecondsOf(ClockNow()) - SecondsOf(before), kConferenceBusyWaitMillis / 1000);
    close(other);
    EXPECT_TRUE(waiting.Acquire());
    EXPECT_FALSE(waiting.Busy());
  }
  // What changes the conference holds the lock: with it taken elsewhere, nothing changes.
  WriteEntryOf("GENERAL", 1, true, "expired");
  const int other = open(At("GENERAL.LCK").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  news.entryCount = 1;
  ExpiryCheck();
  close(other);
  EXPECT_TRUE(FileExists(PlainName(1)));
  EXPECT_EQ(news.entryCount, 1);
}

TEST_F(ConferenceLockTest, ALockFileThatIsNoFileIsRefused) {
  std::filesystem::create_symlink(At("elsewhere"), At("GENERAL.LCK"));
  ConferenceLock lock;
  EXPECT_FALSE(lock.Acquire());
  EXPECT_FALSE(lock.Busy());
  EXPECT_FALSE(std::filesystem::exists(At("elsewhere")));  // the link was not followed to create it
  ASSERT_EQ(news.fileProblems.size(), 1u);
  EXPECT_EQ(news.fileProblems[0].rfind("Cannot open lock file " + At("GENERAL.LCK") + ": ", 0), 0u);
}

// Two nightly runs started together on one tree, several times over.
TEST_F(ConferenceLockTest, TwoDailyRunsAtOnceLeaveEveryEntryOnceInOrder) {
  std::string configuration = kHeadLines;
  for (const std::string base : {"A", "B", "C"})
    configuration += base + "\r\n" + At(base) + "\r\n" + At(base + ".NWS") + "\r\n" + At(base + "G.NWS") + "\r\n\r\n";
  WriteBytes(At("news.cfg"), configuration);
  for (int trial = 0; trial < 8; ++trial) {
    std::map<std::string, std::vector<std::string>> kept;
    for (const std::string base : {"A", "B", "C"}) {
      for (int n = 1; n <= 60; ++n) {
        const bool expired = (n * 7 + trial) % 3 != 0;
        const std::string text = base + std::to_string(n);
        WriteEntryOf(base, n, expired, text);
        if (!expired) kept[base].push_back(text);
      }
    }
    const pid_t first = StartDailyRun(At("news.cfg")), second = StartDailyRun(At("news.cfg"));
    const int firstStatus = WaitStatusOf(first), secondStatus = WaitStatusOf(second);
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << DescribeStatus(firstStatus);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << DescribeStatus(secondStatus);
    for (const auto& [base, texts] : kept) {
      EXPECT_EQ(EntriesOf(base), texts) << base << ", trial " << trial;
      std::string built;
      for (auto text = texts.rbegin(); text != texts.rend(); ++text) built += *text + "\r\n";
      EXPECT_EQ(ReadBytes(At(base + ".NWS")), built) << base << ", trial " << trial;
      EXPECT_FALSE(FileExists(At(base + "." + EntryNumberText(static_cast<int>(texts.size()) + 1))));
    }
    for (const std::string& name : Files()) EXPECT_FALSE(name.ends_with(".JNL")) << name;
  }
}

// A node adds entries, holding the conference's lock as every node does, while the nightly run works on it.
TEST_F(ConferenceLockTest, ADailyRunBesideANodeAddingEntriesLosesNone) {
  ClockReset();  // the node waits on the real clock, as the program does
  WriteBytes(At("news.cfg"),
             kHeadLines + "General\r\n" + At("GENERAL") + "\r\n" + At("NEWS") + "\r\n" + At("NEWSG") + "\r\n\r\n");
  for (int trial = 0; trial < 5; ++trial) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename() != "news.cfg") std::filesystem::remove_all(entry);
    std::vector<std::string> expected;
    for (int n = 1; n <= 150; ++n) {
      const bool expired = n % 2 == 0;
      WriteEntryOf("GENERAL", n, expired, "old" + std::to_string(n));
      if (!expired) expected.push_back("old" + std::to_string(n));
    }
    const pid_t daily = StartDailyRun(At("news.cfg"));
    // A caller's entry now and then, all through the nightly run: the result
    // is the same whichever comes first, the pause only spreads the adds out.
    for (int added = 1; added <= 40; ++added) {
      usleep(2000);
      ConferenceLock lock;
      if (!OpenConference(1) || !lock.Acquire()) {
        ADD_FAILURE() << "the node could not open the conference, add " << added;
        break;
      }
      news.entryCount = CountEntries();  // afresh under the lock: the nightly run may have renumbered
      WriteEntryOf("GENERAL", news.entryCount + 1, false, "new" + std::to_string(added));
      expected.push_back("new" + std::to_string(added));
    }
    const int status = WaitStatusOf(daily);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
    EXPECT_EQ(EntriesOf("GENERAL"), expected) << "trial " << trial;
  }
}
