// The nightly run on generated trees (conferences x entries x share expired)
// beside a loop that only copies every entry file into the two NEWS files of
// its conference, timed in pairs so that the machine's noise falls on both.
// Each daily run goes in a child of its own on a fresh copy of the tree, so
// that its peak memory and its calls to the system are its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/daily.h"
#include "app/entry_layout.h"
#include "app/entry_store.h"
#include "app/web_publish.h"
#include "door/system/file_changes.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kColours = {"\x1b[31;1m", "\x1b[32;1m", "\x1b[33;1m", "\x1b[34;1m", "\x1b[35;1m"};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A tree of conferences, each in a folder of its own, that the daily run may
// change: it works on a copy made of hard links (the run renames and removes
// names and writes new NEWS files, but never changes an entry file in place).
class GeneratedTree {
 public:
  GeneratedTree(int conferences, int entries, int expiredPercent) : conferences_(conferences), entries_(entries) {
    char pattern[] = "/tmp/noticor-daily-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    const std::string pristine = root_ + "/pristine";
    TypedEntry kept{"00-00-00", "03-15-25", "A title of some ordinary length", {}};
    for (int line = 0; line < 20; ++line)
      kept.body.push_back("Body line " + std::to_string(line) + " of a news entry, filled out to a fair width.");
    TypedEntry expired = kept;
    expired.stamp = "01-01-20";
    const std::string bytes[2][2][2] = {
        {{EntryFileBytes(PlainCopyLines(kept, 1)), EntryFileBytes(GraphicsCopyLines(kept, 1, kColours))},
         {EntryFileBytes(PlainCopyLines(kept, 2)), EntryFileBytes(GraphicsCopyLines(kept, 2, kColours))}},
        {{EntryFileBytes(PlainCopyLines(expired, 1)), EntryFileBytes(GraphicsCopyLines(expired, 1, kColours))},
         {EntryFileBytes(PlainCopyLines(expired, 2)), EntryFileBytes(GraphicsCopyLines(expired, 2, kColours))}}};
    std::string configuration = ".\r\nBench\r\n2\r\n-\r\nRED\r\nGREEN\r\nYELLOW\r\nWHITE\r\nCYAN\r\n1\r\n-\r\n";
    for (int c = 1; c <= conferences; ++c) {
      const std::string folder = "c" + std::to_string(c);
      fs::create_directories(pristine + "/" + folder);
      configuration += "Conference " + std::to_string(c) + "\r\n" + folder + "/NEWS\r\n" + folder + "/NEWS.TXT\r\n" +
                       folder + "/NEWSG.TXT\r\n\r\n";
      for (int n = 1; n <= entries; ++n) {
        // Spread evenly through each conference, the same entries in every run.
        const bool gone = (n * 61 + c) % 100 < expiredPercent;
        const int style = n % 2;
        WriteFile(pristine + "/" + folder + "/NEWS." + EntryNumberText(n), bytes[gone][style][0]);
        WriteFile(pristine + "/" + folder + "/NEWSG." + EntryNumberText(n), bytes[gone][style][1]);
      }
    }
    WriteFile(pristine + "/news.cfg", configuration);
  }
  ~GeneratedTree() { fs::remove_all(root_); }

  int conferences() const { return conferences_; }
  int entries() const { return entries_; }
  std::string Pristine() const { return root_ + "/pristine"; }
  std::string Work() const { return root_ + "/work"; }

  // Makes the work tree a fresh copy of the pristine one.
  void FreshWorkTree() const {
    fs::remove_all(Work());
    fs::create_directories(Work());
    for (const auto& entry : fs::recursive_directory_iterator(Pristine())) {
      const fs::path target = Work() / fs::relative(entry.path(), Pristine());
      if (entry.is_directory()) fs::create_directory(target);
      else fs::create_hard_link(entry.path(), target);
    }
  }

 private:
  int conferences_, entries_;
  std::string root_;
};

// The tree of the arguments, generated on first use; the one before is removed.
const GeneratedTree& TreeFor(int conferences, int entries, int expiredPercent) {
  static std::unique_ptr<GeneratedTree> tree;
  static std::vector<int> made;
  const std::vector<int> wanted{conferences, entries, expiredPercent};
  if (!tree || made != wanted) {
    tree.reset();
    tree = std::make_unique<GeneratedTree>(conferences, entries, expiredPercent);
    made = wanted;
  }
  return *tree;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Appends the whole of file name to out.
void CopyWhole(const std::string& name, int out) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  static char chunk[128 * 1024];
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
    if (write(out, chunk, static_cast<size_t>(got)) != got) break;
  close(fd);
}

// The copy loop: every conference's plain copies into one file, its graphics copies into another.
void CopyLoop(const GeneratedTree& tree) {
  for (int c = 1; c <= tree.conferences(); ++c) {
    const std::string folder = tree.Pristine() + "/c" + std::to_string(c);
    for (const char* copy : {"/NEWS.", "/NEWSG."}) {
      const std::string into = tree.Pristine() + "/copy" + std::to_string(c) + (copy[5] == 'G' ? "G" : "");
      const int out = open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      for (int n = 1; n <= tree.entries(); ++n) CopyWhole(folder + copy + EntryNumberText(n), out);
      close(out);
    }
  }
}

// What one daily run in a child cost.
struct DailyCost {
  double seconds = 0;
  long long systemCalls = 0;
  long peakKilobytes = 0;
  bool ok = false;
};

// Runs the daily maintenance of the work tree in a child; with web set, with the web output into work/web.
DailyCost RunDaily(const GeneratedTree& tree, bool web = false) {
  int report[2];
  DailyCost cost;
  if (pipe(report) != 0) return cost;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (chdir(tree.Work().c_str()) != 0) _exit(2);
    if (web) SetWebOptions({"web", "https://bbs.example.org/news/"});
    // Counted in memory the run's workers share, so that their calls count too.
    auto* counted = static_cast<std::atomic<long long>*>(
        mmap(nullptr, sizeof(std::atomic<long long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (counted == MAP_FAILED) _exit(2);
    new (counted) std::atomic<long long>(0);
    WatchSystemCalls([counted] { counted->fetch_add(1, std::memory_order_relaxed); });
    const int status = DailyMaintenance("news.cfg", {nowhere});
    const long long calls = counted->load();
    if (write(report[1], &calls, sizeof calls) != sizeof calls) _exit(2);
    _exit(status);
  }
  close(report[1]);
  int status = 0;
  rusage usage{};
  const bool waited = child > 0 && wait4(child, &status, 0, &usage) == child;
  cost.seconds = SecondsSince(start);
  cost.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
            read(report[0], &cost.systemCalls, sizeof cost.systemCalls) == sizeof cost.systemCalls;
  close(report[0]);
  cost.peakKilobytes = usage.ru_maxrss;
  return cost;
}

// Reports the daily run's time; the counters give the copy loop's, their
// ratio, the calls to the system per entry (this unit's count: the lock, the
// console and the configuration reader come on top) and the run's peak memory.
void BM_DailyBesideCopyLoop(benchmark::State& state) {
  const GeneratedTree& tree =
      TreeFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  double daily = 0, copy = 0;
  long long calls = 0;
  long peak = 0;
  for (auto _ : state) {
    tree.FreshWorkTree();
    sync();
    auto start = std::chrono::steady_clock::now();
    CopyLoop(tree);
    const double copySeconds = SecondsSince(start);
    const DailyCost cost = RunDaily(tree);
    if (!cost.ok) {
      state.SkipWithError("the daily run failed");
      break;
    }
    state.SetIterationTime(cost.seconds);
    daily += cost.seconds;
    copy += copySeconds;
    calls += cost.systemCalls;
    peak = std::max(peak, cost.peakKilobytes);
  }
  const double entries = static_cast<double>(tree.conferences()) * tree.entries();
  const double runs = static_cast<double>(state.iterations());
  state.counters["copy_s"] = runs > 0 ? copy / runs : 0;
  state.counters["ratio"] = copy > 0 ? daily / copy : 0;
  state.counters["calls/entry"] = runs > 0 ? static_cast<double>(calls) / runs / entries : 0;
  state.counters["us/entry"] = runs > 0 ? daily / runs / entries * 1e6 : 0;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_DailyBesideCopyLoop)
    ->ArgNames({"conf", "entries", "expired%"})
    ->ArgsProduct({{10, 99}, {99}, {0, 30, 100}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyBesideCopyLoop)
    ->ArgNames({"conf", "entries", "expired%"})
    ->ArgsProduct({{99}, {999}, {0, 30, 100}})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The nightly run with its web output beside the same run without it, on
// fresh copies of one tree, in turns: reports the run with the web output;
// the counters give the run without it, their ratio and the peak memory of both.
void BM_DailyWithWebBesideWithout(benchmark::State& state) {
  const GeneratedTree& tree =
      TreeFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  double with = 0, without = 0;
  long peakWith = 0, peakWithout = 0;
  for (auto _ : state) {
    DailyCost costs[2];
    for (bool web : {false, true}) {
      tree.FreshWorkTree();
      sync();
      costs[web] = RunDaily(tree, web);
    }
    if (!costs[0].ok || !costs[1].ok) {
      state.SkipWithError("the daily run failed");
      break;
    }
    state.SetIterationTime(costs[1].seconds);
    without += costs[0].seconds;
    with += costs[1].seconds;
    peakWithout = std::max(peakWithout, costs[0].peakKilobytes);
    peakWith = std::max(peakWith, costs[1].peakKilobytes);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["without_s"] = runs > 0 ? without / runs : 0;
  state.counters["ratio"] = without > 0 ? with / without : 0;
  state.counters["peak_MB"] = static_cast<double>(peakWith) / 1024.0;
  state.counters["peak_without_MB"] = static_cast<double>(peakWithout) / 1024.0;
}
BENCHMARK(BM_DailyWithWebBesideWithout)
    ->ArgNames({"conf", "entries", "expired%"})
    ->Args({10, 99, 30})
    ->Args({99, 999, 30})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
