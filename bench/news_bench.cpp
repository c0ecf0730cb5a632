// The NEWS build and the daily run against the cost of just reading every
// entry file and writing the same bytes once, through the same crash-safe
// replacement (so the syncs cost the same on both sides).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/configuration.h"
#include "app/daily.h"
#include "app/entry_layout.h"
#include "app/entry_store.h"
#include "app/news_builder.h"
#include "app/news_state.h"
#include "bench/bench_support.h"
#include "door/system/file_operations.h"
#include "door/system/replacement_files.h"

namespace {

// A directory of conferences that lives until the benchmark program ends.
class BenchTree {
 public:
  BenchTree() {
    char pattern[] = "/tmp/noticor-bench-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~BenchTree() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

BenchTree& Tree() {
  static BenchTree tree;
  return tree;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Returns the conference record of a conference of entries typed entries of
// 20 body lines each (style 1 and 2 alternating), writing it on first use.
ConferenceRecord MakeConference(const std::string& name, int entries) {
  static std::map<std::string, ConferenceRecord> made;
  auto found = made.find(name);
  if (found != made.end()) return found->second;
  std::string directory = Tree().path() + "/" + name;
  std::filesystem::create_directories(directory);
  ConferenceRecord record{name, directory + "/NEWS", directory + "/NEWS.TXT", directory + "/NEWSG.TXT", ""};
  WriteTypedEntries(record.entryPrefix, entries);
  made[name] = record;
  return record;
}

// Appends the whole of file name to out.
void CopyWhole(const std::string& name, ReplacementFile& out) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char chunk[64 * 1024];
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
    out.Write(std::string_view(chunk, static_cast<size_t>(got)));
  close(fd);
}

// The baseline of one conference: every entry file read and its bytes written once.
void CopyConference(const ConferenceRecord& record, int entries) {
  ReplacementFile plain, graphics;
  plain.Open(record.plainNewsFile);
  graphics.Open(record.graphicsNewsFile);
  for (int n = entries; n >= 1; --n) {
    CopyWhole(record.entryPrefix + "." + EntryNumberText(n), plain);
    CopyWhole(record.entryPrefix + "G." + EntryNumberText(n), graphics);
  }
  plain.Commit();
  graphics.Commit();
}

void UseConference(const ConferenceRecord& record, int entries) {
  news.settings.conferences = {record};
  news.currentConference = 1;
  news.entryCount = entries;
}

void BM_NewsBuild(benchmark::State& state) {
  int entries = static_cast<int>(state.range(0));
  UseConference(MakeConference("build" + std::to_string(entries), entries), entries);
  for (auto _ : state) BuildNewsFiles();
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_NewsBuild)->Arg(250)->Arg(500)->Arg(999)->Unit(benchmark::kMillisecond);

void BM_NewsBuildBaseline(benchmark::State& state) {
  int entries = static_cast<int>(state.range(0));
  ConferenceRecord record = MakeConference("build" + std::to_string(entries), entries);
  for (auto _ : state) CopyConference(record, entries);
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_NewsBuildBaseline)->Arg(250)->Arg(500)->Arg(999)->Unit(benchmark::kMillisecond);

// Writes the configuration of 99 conferences of entries each; returns its name.
std::string MakeDailyConfiguration(int entries) {
  std::string name = Tree().path() + "/daily" + std::to_string(entries) + ".cfg";
  if (FileExists(name)) return name;
  std::string text = ".\r\nBench\r\n2\r\n-\r\nRED\r\nGREEN\r\nYELLOW\r\nWHITE\r\nCYAN\r\n1\r\n-\r\n";
  for (int c = 1; c <= kMostConferences; ++c) {
    ConferenceRecord record = MakeConference("daily" + std::to_string(entries) + "-" + std::to_string(c), entries);
    text += record.name + "\r\n" + record.entryPrefix + "\r\n" + record.plainNewsFile + "\r\n" +
            record.graphicsNewsFile + "\r\n\r\n";
  }
  WriteFile(name, text);
  return name;
}

void BM_DailyRun(benchmark::State& state) {
  int entries = static_cast<int>(state.range(0));
  std::string configuration = MakeDailyConfiguration(entries);
  int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) DailyMaintenance(configuration, {nowhere});
  close(nowhere);
  state.SetItemsProcessed(state.iterations() * entries * kMostConferences);
}
BENCHMARK(BM_DailyRun)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_DailyRunBaseline(benchmark::State& state) {
  int entries = static_cast<int>(state.range(0));
  MakeDailyConfiguration(entries);
  for (auto _ : state)
    for (int c = 1; c <= kMostConferences; ++c)
      CopyConference(MakeConference("daily" + std::to_string(entries) + "-" + std::to_string(c), entries), entries);
  state.SetItemsProcessed(state.iterations() * entries * kMostConferences);
}
BENCHMARK(BM_DailyRunBaseline)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
