/*
 * Tests how a session finds entries again after another process has renumbered, added or replaced
 * them. The count a session remembers is only a starting point: HighestEntryNow and EntriesNow go
 * by the files that exist now, and NumberNow looks up an identity taken earlier with IdentityOf in
 * that fresh list. StoreNewEntry is tested with a count that is out of date and a renumbering
 * still to be finished.
 */
#include "app/conference_now.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/entry_writer.h"
#include "app/news_viewer.h"
#include "app/renumber_journal.h"
#include "door/system/file_operations.h"
#include "door/system/replacement_files.h"
#include "news_fixture.h"

namespace {

class ConferenceNowTest : public NewsConference {
 protected:
  // Leaves only the entries numbered in numbers.
  void Entries(std::initializer_list<int> numbers) {
    for (const auto& file : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(file);
    for (int n : numbers) WriteEntry(n, "00-00-00", "entry " + std::to_string(n));
  }
};

// Up to the known number gaps are passed over; beyond it the search stops at the first gap. So
// with entries 1, 2, 6 and 7 on disk, knowing 2 gives 2 and knowing 7 gives 7.
TEST_F(ConferenceNowTest, TheHighestEntryAsItStandsFromWhatTheSessionKnew) {
  const struct {
    std::initializer_list<int> entries;
    int known;
    int highest;
    const char* what;
  } cases[] = {
      {{1, 2, 3}, 3, 3, "as known"},
      {{1, 2}, 10, 2, "the nightly run closed the numbering up"},
      {{1, 2, 3, 4, 5}, 3, 5, "another node added two"},
      {{1, 3, 4}, 4, 4, "a number emptied within what was known is passed over"},
      {{1, 2, 6, 7}, 2, 2, "entries past a gap beyond what was known are not reached"},
      {{1, 2, 6, 7}, 7, 7, "unless the highest known reaches them"},
      {{}, 4, 0, "none left"},
      {{2, 3}, 0, 0, "the run starts at 1"},
  };
  for (const auto& c : cases) {
    Entries(c.entries);
    EXPECT_EQ(HighestEntryNow(c.known), c.highest) << c.what;
    // Element n - 1 belongs to entry n. An empty number keeps its place with an identity that is
    // not Known, so the positions still match the numbers.
    const std::vector<EntryIdentity> entries = EntriesNow(c.known);
    for (int n = 1; n <= static_cast<int>(entries.size()); ++n)
      EXPECT_EQ(entries[static_cast<size_t>(n - 1)].Known(), FileExists(PlainName(n))) << c.what << ", entry " << n;
  }
}

// The nightly run moves an entry by renaming it; a new date rewrites it; another entry is another file.
TEST_F(ConferenceNowTest, AnEntryIsKnownAgainWhereverItWasMovedButNotOnceRewrittenOrReplaced) {
  Entries({1, 2, 3});
  const EntryIdentity third = IdentityOf(3);
  ASSERT_TRUE(third.Known());
  EXPECT_EQ(NumberNow(EntriesNow(3), third), 3);

  ASSERT_TRUE(RenameFile(PlainName(3), PlainName(2)));  // 2 expired, 3 moved down
  EXPECT_EQ(NumberNow(EntriesNow(3), third), 2);

  const EntryIdentity moved = IdentityOf(2);
  ASSERT_TRUE(RedateCopy(PlainName(2), "12-31-99"));
  EXPECT_FALSE(IdentityOf(2) == moved);
  // Zero means that no present entry has this identity.
  EXPECT_EQ(NumberNow(EntriesNow(3), moved), 0);

  const EntryIdentity first = IdentityOf(1);
  RemoveFile(PlainName(1));
  // A file system may give a new file the inode number of one just removed, so the new text
  // differs in length as well.
  WriteBytes(PlainName(1), "00-00-00\r\nanother entry, longer than the first\r\n");
  EXPECT_EQ(NumberNow(EntriesNow(3), first), 0);

  EXPECT_FALSE(IdentityOf(7).Known());
  EXPECT_EQ(NumberNow(EntriesNow(3), IdentityOf(7)), 0) << "no entry is found for none";
}

// A renumbering that a killed nightly run left half done: 2 removed, 3 not yet moved to 2.
TEST_F(ConferenceNowTest, ASaveFinishesAStoppedRenumberingBeforeItTakesANumber) {
  Entries({1, 3});
  const RenumberPlan plan{{2}, {{3, 2, true}}};
  // The journal is written as the stopped run would have left it, one line each with a line end,
  // by a lambda called on the spot.
  WriteBytes(JournalName(), [&] {
    std::string bytes;
    for (const std::string& line : JournalLines(plan)) bytes += line + "\r\n";
    return bytes;
  }());
  // The count the session would have, ending at the gap left by entry 2.
  news.entryCount = 1;
  const StoredEntry stored = StoreNewEntry([](ReplacementFile& file) { return file.WriteLine("new"); },
                                           [](ReplacementFile& file) { return file.WriteLine("new G"); });
  EXPECT_EQ(stored.outcome, StoredEntry::Outcome::Saved);
  // Finishing the journal first moves 3 to 2, so the next free number is 3. Taking 2 from the old
  // count would put the new entry where the journal still has to move one.
  EXPECT_EQ(stored.number, 3);
  EXPECT_EQ(news.entryCount, 3);
  EXPECT_EQ(ReadBytes(PlainName(2)), "00-00-00\r\nentry 3 one\r\nentry 3 two\r\n");
  EXPECT_EQ(ReadBytes(PlainName(3)), "new\r\n");
  EXPECT_FALSE(FileExists(JournalName()));
}

}  // namespace
