#include "door/system/file_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "door/system/replacement_files.h"
#include "tests/test_support.h"

// Files written and synced on two threads at once, as the nightly run's web
// pages are beside its NEWS files: the watchers hear every change and every
// call of both threads, one call at a time.
TEST(FileChangesTest, WatchersHearTwoThreadsOneCallAtATime) {
  TempDirectory dir;
  constexpr int kFiles = 400;
  long long writes = 0, syncs = 0, calls = 0;
  // Calls under way in each watcher; each call stays a while, so that two at once would meet.
  int inChanges = 0, inCalls = 0;
  bool overlapped = false;
  auto enter = [&](int& under) {
    overlapped = overlapped || under++ > 0;
    std::this_thread::yield();
  };
  FileChangeWatcher previousChanges = WatchFileChanges([&](const FileChange& change) {
    enter(inChanges);
    writes += change.kind == FileChange::Kind::Write;
    syncs += change.kind == FileChange::Kind::SyncData;
    --inChanges;
  });
  SystemCallWatcher previousCalls = WatchSystemCalls([&] {
    enter(inCalls);
    ++calls;
    --inCalls;
  });
  // Named on this thread, as the run names its files; written and synced on either.
  std::vector<ReplacementFile> files(kFiles);
  for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(files[static_cast<size_t>(i)].Open(dir / ("file" + std::to_string(i))));
  const long long callsBefore = calls;
  auto finishEvery = [&](int first) {
    for (int i = first; i < kFiles; i += 2) {
      ReplacementFile* one[] = {&files[static_cast<size_t>(i)]};
      one[0]->Write("file " + std::to_string(i));
      EXPECT_TRUE(ReplacementFile::FinishTogether(one)) << i;
    }
  };
  std::thread other(finishEvery, 1);
  finishEvery(0);
  other.join();
  const long long callsFinishing = calls - callsBefore;
  for (ReplacementFile& file : files) EXPECT_TRUE(file.Commit());
  WatchFileChanges(std::move(previousChanges));
  WatchSystemCalls(std::move(previousCalls));

  EXPECT_FALSE(overlapped);
  EXPECT_EQ(writes, kFiles);
  EXPECT_EQ(syncs, kFiles);
  // Each file: its write, the start of its writeback, its sync and its close.
  EXPECT_EQ(callsFinishing, 4 * kFiles);
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(ReadBytes(dir / ("file" + std::to_string(i))), "file " + std::to_string(i));
}
