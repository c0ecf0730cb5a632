#include "door/system/file_changes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "door/system/replacement_files.h"

// Files written and synced on two threads at once, as the nightly run's web
// pages are beside its NEWS files: the watchers hear every change and every
// call of both threads, one call at a time.
TEST(FileChangesTest, WatchersHearTwoThreadsOneCallAtATime) {
  // A folder of its own: this test also runs where the other tests' helpers are not built.
  char pattern[] = "/tmp/noticor-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  auto path = [&](int i) { return dir + "/file" + std::to_string(i); };
  constexpr int kFiles = 400;
  long long writes = 0, syncs = 0, calls = 0;
  // Calls under way in each watcher, and whether two met; each call stays a
  // while, so that two at once would meet.
  struct Watched {
    int under = 0;
    bool overlapped = false;
  } changes, systemCalls;
  auto enter = [](Watched& watched) {
    watched.overlapped = watched.overlapped || watched.under++ > 0;
    std::this_thread::yield();
  };
  FileChangeWatcher previousChanges = WatchFileChanges([&](const FileChange& change) {
    enter(changes);
    writes += change.kind == FileChange::Kind::Write;
    syncs += change.kind == FileChange::Kind::SyncData;
    --changes.under;
  });
  SystemCallWatcher previousCalls = WatchSystemCalls([&] {
    enter(systemCalls);
    ++calls;
    --systemCalls.under;
  });
  // Named on this thread, as the run names its files; written and synced on either.
  std::vector<ReplacementFile> files(kFiles);
  for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(files[static_cast<size_t>(i)].Open(path(i)));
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

  EXPECT_FALSE(changes.overlapped);
  EXPECT_FALSE(systemCalls.overlapped);
  EXPECT_EQ(writes, kFiles);
  EXPECT_EQ(syncs, kFiles);
  // Each file: its write, the start of its writeback, its sync and its close.
  EXPECT_EQ(callsFinishing, 4 * kFiles);
  for (int i = 0; i < kFiles; ++i) {
    std::ifstream in(path(i), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "file " + std::to_string(i));
  }
  std::filesystem::remove_all(dir);
}
