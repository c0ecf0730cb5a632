// What a power loss may leave of the nightly run and of a save, and what the
// next run makes of it. The changes of one uninterrupted run are recorded
// through the files unit's watcher; from them every state the disk may hold
// after a power loss is rebuilt in the run's own folder, the recovery runs on
// it, and the result is held against the uninterrupted run's.
//
// Two models of the disk:
// - in order (as ext4's ordered mode keeps names): the changes up to any point;
// - reordered: a change that no sync has yet made durable may be on the disk
//   or not, whatever became of the changes before or after it. A change of
//   names is durable once its folder is synced after it, a write once its file
//   is; a write not yet durable may also be found cut in half.
// States that hold the same files are checked once. Where more changes are
// pending than kMostCombinations allows to combine in every way, the states
// with at most two of them missing or cut are taken.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/daily.h"
#include "app/entry_store.h"
#include "app/entry_writer.h"
#include "app/expiry.h"
#include "app/news_state.h"
#include "app/renumber_journal.h"
#include "door/system/clock.h"
#include "door/system/file_changes.h"
#include "door/system/file_operations.h"
#include "door/system/replacement_files.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Kind = FileChange::Kind;

// One change as the watcher saw it, its names relative to the run's folder.
struct Change {
  Kind kind = Kind::Create;
  std::string path = {}, other = {}, bytes = {};
  long long offset = 0;
  int file = -1;  // for a write or data sync: which file, as the replay numbers them
  // For a change of names: each name it sets, to the file it then means (-1: none).
  std::vector<std::pair<std::string, int>> names = {};
};

// A tree of files by name relative to the run's folder; hard links share their contents.
using Tree = std::map<std::string, std::shared_ptr<std::string>>;

// Returns the folder part of a relative name, "" for the run's folder itself.
std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

bool IsSync(Kind kind) { return kind == Kind::SyncData || kind == Kind::SyncFolder; }

// The disk after a power loss: which file each name means, and what each file
// holds, by the numbers the recording gave the files. A change of names sets
// the names it set in the run, to the files they meant then, whatever else is
// on the disk; a write goes to its file whether or not a name for it is.
struct Disk {
  std::map<std::string, int> names;
  std::vector<std::string> files;

  void Apply(const Change& change, bool halfWritten) {
    if (change.kind == Kind::Write) {
      if (change.file < 0) return;
      const std::string bytes = halfWritten ? change.bytes.substr(0, change.bytes.size() / 2) : change.bytes;
      std::string& contents = files[static_cast<size_t>(change.file)];
      const size_t offset = static_cast<size_t>(change.offset);
      if (contents.size() < offset + bytes.size()) contents.resize(offset + bytes.size(), '\0');
      contents.replace(offset, bytes.size(), bytes);
      return;
    }
    for (const auto& [name, file] : change.names) {
      if (file < 0) names.erase(name);
      else names[name] = file;
    }
  }

  Tree AsTree() const {
    Tree tree;
    std::map<int, std::shared_ptr<std::string>> same;
    for (const auto& [name, file] : names) {
      auto& contents = same[file];
      if (!contents) contents = std::make_shared<std::string>(files[static_cast<size_t>(file)]);
      tree[name] = contents;
    }
    return tree;
  }
};

// Returns a key that two trees share only when they hold the same names with the same contents.
std::string KeyOf(const Tree& tree) {
  std::string key;
  for (const auto& [name, contents] : tree) key += name + '\0' + std::to_string(contents->size()) + '\0' + *contents;
  return key;
}

// Returns the files under root as a tree.
Tree ReadTree(const std::string& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    tree[path.substr(root.size() + 1)] = std::make_shared<std::string>(ReadBytes(path));
  }
  return tree;
}

// The changes of one run, recorded with the tree as it stood before.
class Recording {
 public:
  explicit Recording(const std::string& root) : root_(root) {}

  // Runs body with the watcher recording what it changes, starting from the tree as it stands.
  void Record(const std::function<void()>& body) {
    before_ = ReadTree(root_);
    changes_.clear();
    FileChangeWatcher previous = WatchFileChanges([this](const FileChange& change) {
      if (!change.done) return;
      Change recorded{.kind = change.kind, .path = Relative(change.path), .other = Relative(change.other)};
      recorded.bytes = change.bytes;
      recorded.offset = change.offset;
      changes_.push_back(std::move(recorded));
    });
    body();
    WatchFileChanges(std::move(previous));
    NumberFiles();
  }

  const Tree& Before() const { return before_; }
  const Disk& Start() const { return start_; }
  const std::vector<Change>& Changes() const { return changes_; }

 private:
  std::string Relative(std::string_view path) const {
    std::string name(path);
    if (name == root_) return "";
    if (name.starts_with(root_ + "/")) name.erase(0, root_.size() + 1);
    while (name.ends_with("/")) name.pop_back();
    return name;
  }

  // Follows the changes on names to tell which file each write and data sync
  // went to and which file each name a change set meant then.
  void NumberFiles() {
    std::map<std::string, int> files;
    start_ = {};
    for (const auto& [name, contents] : before_) {
      files[name] = static_cast<int>(start_.files.size());
      start_.names[name] = files[name];
      start_.files.push_back(*contents);
    }
    auto fileOf = [&](const std::string& name) { return files.count(name) ? files[name] : -1; };
    for (Change& change : changes_) {
      const int first = fileOf(change.path), second = fileOf(change.other);
      switch (change.kind) {
        case Kind::Create:
          change.names = {{change.path, static_cast<int>(start_.files.size())}};
          start_.files.emplace_back();
          break;
        case Kind::Rename:
          change.names = {{change.path, -1}, {change.other, first}};
          break;
        case Kind::Exchange:
          change.names = {{change.path, second}, {change.other, first}};
          break;
        case Kind::Link:
          change.names = {{change.other, first}};
          break;
        case Kind::Remove:
          change.names = {{change.path, -1}};
          break;
        case Kind::Write:
        case Kind::SyncData:
        case Kind::SetTime:
          change.file = first;
          break;
        case Kind::SyncFolder:
          break;
      }
      for (const auto& [name, file] : change.names) {
        if (file < 0) files.erase(name);
        else files[name] = file;
      }
    }
  }

  std::string root_;
  Tree before_;
  Disk start_;  // the disk before the run, as the changes number its files
  std::vector<Change> changes_;
};

// Checks one state: the tree, the number of changes made before the power
// went (all of them: the run had ended), and how the state came about.
using Check = std::function<void(const Tree& state, size_t point, const std::string& what)>;

// The states that a power loss may leave, each built once.
class CrashStates {
 public:
  // Up to this many combinations of the pending changes (a write counting
  // thrice: missing, cut, whole) are all tried; past it, those with at most
  // two changes missing or cut. Keeps a check of the nightly run to a second or two.
  static constexpr long long kMostCombinations = 512;

  explicit CrashStates(const Recording& recording) : recording_(recording) {}

  // Calls check for every state of the ordered model; returns how many there were.
  int ForEachInOrder(const Check& check) {
    seen_.clear();
    const auto& changes = recording_.Changes();
    int states = 0;
    for (size_t point = 0; point <= changes.size(); ++point) {
      Disk disk = recording_.Start();
      for (size_t i = 0; i < point; ++i) disk.Apply(changes[i], false);
      const Tree tree = disk.AsTree();
      if (seen_.insert(KeyOf(tree)).second) {
        ++states;
        check(tree, point, "in order, power lost " + After(point));
      }
    }
    return states;
  }

  // Calls check for every state of the reordered model; returns how many there were.
  int ForEachReordered(const Check& check) {
    seen_.clear();
    const auto& changes = recording_.Changes();
    int states = 0;
    for (size_t point = 0; point <= changes.size(); ++point) {
      const std::vector<size_t> pending = Pending(point);
      const bool every = Combinations(pending) <= kMostCombinations;
      // Every combination at one point is among those of the next unless a sync comes between.
      if (every && point < changes.size() && !IsSync(changes[point].kind) &&
          Combinations(Pending(point + 1)) <= kMostCombinations)
        continue;
      // choice[i]: 0 on the disk, 1 missing, 2 cut in half (writes only).
      std::vector<int> choice(pending.size(), 0);
      auto build = [&] {
        Disk disk = recording_.Start();
        std::string missing;
        for (size_t i = 0, p = 0; i < point; ++i) {
          int how = 0;
          if (p < pending.size() && pending[p] == i) how = choice[p++];
          if (how == 1) {
            missing += " " + Describe(i) + " missing;";
            continue;
          }
          if (how == 2) missing += " " + Describe(i) + " cut;";
          disk.Apply(changes[i], how == 2);
        }
        const Tree tree = disk.AsTree();
        if (!seen_.insert(KeyOf(tree)).second) return;
        ++states;
        check(tree, point, "reordered, power lost " + After(point) + missing);
      };
      if (every) {
        for (;;) {
          build();
          size_t digit = 0;
          for (; digit < choice.size(); ++digit) {
            const int limit = changes[pending[digit]].kind == Kind::Write ? 3 : 2;
            if (++choice[digit] < limit) break;
            choice[digit] = 0;
          }
          if (digit == choice.size()) break;
        }
      } else {
        // At most two pending changes missing or cut.
        build();
        for (size_t a = 0; a < pending.size(); ++a)
          for (int howA = 1; howA <= Ways(pending[a]); ++howA) {
            choice[a] = howA;
            build();
            for (size_t b = a + 1; b < pending.size(); ++b)
              for (int howB = 1; howB <= Ways(pending[b]); ++howB) {
                choice[b] = howB;
                build();
                choice[b] = 0;
              }
            choice[a] = 0;
          }
      }
    }
    return states;
  }

 private:
  // Returns the number of ways pending change i may differ from its being on the disk.
  int Ways(size_t i) const { return recording_.Changes()[i].kind == Kind::Write ? 2 : 1; }

  long long Combinations(const std::vector<size_t>& pending) const {
    long long combinations = 1;
    for (size_t i : pending) {
      combinations *= Ways(i) + 1;
      if (combinations > kMostCombinations) break;
    }
    return combinations;
  }

  // Returns the changes before point that no sync before point has made durable.
  std::vector<size_t> Pending(size_t point) const {
    const auto& changes = recording_.Changes();
    std::vector<size_t> pending;
    for (size_t i = 0; i < point; ++i) {
      const Change& change = changes[i];
      if (IsSync(change.kind) || change.kind == Kind::SetTime) continue;
      bool durable;
      if (change.kind == Kind::Write) {
        durable = false;
        for (size_t j = i + 1; j < point && !durable; ++j)
          durable = changes[j].kind == Kind::SyncData && changes[j].file == change.file && change.file >= 0;
      } else {
        durable = true;
        for (const auto& [name, file] : change.names) {
          const std::string folder = FolderOf(name);
          bool synced = false;
          for (size_t j = i + 1; j < point && !synced; ++j)
            synced = changes[j].kind == Kind::SyncFolder && changes[j].path == folder;
          durable = durable && synced;
        }
      }
      if (!durable) pending.push_back(i);
    }
    return pending;
  }

  std::string Describe(size_t i) const {
    static const char* const names[] = {"create", "write",  "sync",        "rename",  "exchange",
                                        "link",   "remove", "sync folder", "set time"};
    const Change& change = recording_.Changes()[i];
    std::string text = "#" + std::to_string(i + 1) + " " + names[static_cast<int>(change.kind)] + " " + change.path;
    if (!change.other.empty()) text += " to " + change.other;
    return text;
  }

  std::string After(size_t point) const {
    return point == 0 ? "before the first change:" : "after change " + Describe(point - 1) + ":";
  }

  const Recording& recording_;
  std::set<std::string> seen_;
};

// Makes the files under root exactly those of tree, writing only what
// differs from found, what they were; found is tree afterwards.
void Materialise(const std::string& root, const Tree& tree, Tree& found) {
  for (const auto& [name, contents] : found)
    if (!tree.count(name)) fs::remove(fs::path(root) / name);
  for (const auto& [name, contents] : tree) {
    auto at = found.find(name);
    if (at != found.end() && *at->second == *contents) continue;
    const fs::path path = fs::path(root) / name;
    fs::create_directories(path.parent_path());
    WriteBytes(path, *contents);
  }
  found = tree;
}

// Returns true for a name the checks pass over: temporaries, which a later
// run sweeps, and the lock file, which stays for good.
bool Incidental(const std::string& name) {
  const std::string base = fs::path(name).filename().string();
  return base.starts_with(".noticor-") || base.ends_with(".LCK");
}

// Returns the names and contents of tree without the incidental files.
std::map<std::string, std::string> Essential(const Tree& tree) {
  std::map<std::string, std::string> files;
  for (const auto& [name, contents] : tree)
    if (!Incidental(name)) files[name] = *contents;
  return files;
}

// Returns what differs between two sets of files, one line per name.
std::string Differences(const std::map<std::string, std::string>& found,
                        const std::map<std::string, std::string>& wanted) {
  std::string text;
  for (const auto& [name, contents] : wanted) {
    auto at = found.find(name);
    if (at == found.end()) text += "  " + name + " missing\n";
    else if (at->second != contents) text += "  " + name + " is not what it should be\n";
  }
  for (const auto& [name, contents] : found)
    if (!wanted.count(name)) text += "  " + name + " should not be there\n";
  return text;
}

const std::string kHeadLines =
    "C:\\PCB\r\nTest Board\r\n1\r\n-\r\nRED\r\nGREEN\r\nYELLOW\r\nWHITE\r\nCYAN\r\n1\r\n-\r\n";

// Returns a folder where syncs cost next to nothing (a file system in memory)
// when there is one: the recovery runs many times, each syncing as it goes.
std::string QuickFolder() {
  struct stat info;
  return stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

class PowerLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApplication();
    TestClockSet({2025, 3, 15, 10, 0, 0});
    console = open((output / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  void TearDown() override {
    close(console);
    ResetApplication();
  }

  std::string At(const std::string& name) const { return dir / name; }

  // Writes entry n: stamp, then text in two lines; the graphics copy marks them "G:". graphics false leaves it out.
  void WriteEntry(int n, const std::string& stamp, const std::string& text, bool graphics = true) {
    WriteBytes(PlainName(n), stamp + "\r\n" + text + " one\r\n" + text + " two\r\n");
    if (graphics) WriteBytes(GraphicsName(n), stamp + "\r\nG:" + text + " one\r\nG:" + text + " two\r\n");
  }

  // The conference as the configuration names it: entries beside it, NEWS files in a folder of their own.
  void UseConference() {
    ResetNewsState();
    news.settings.conferences.resize(1);
    news.settings.Conference(1) = {"General", At("GENERAL"), At("news/NEWS"), At("news/NEWSG"), ""};
    news.currentConference = 1;
  }

  // Runs the nightly maintenance; returns its exit code and sets printed to what it printed.
  int RunNightly(std::string& printed) {
    ResetNewsState();
    ftruncate(console, 0);
    lseek(console, 0, SEEK_SET);
    // One process, so that the watcher sees every change.
    const int code = DailyMaintenance(At("news.cfg"), {console, 1});
    printed = ReadBytes(output / "console");
    return code;
  }

  // Returns entry n's two copies as they stand in tree ("" for a missing one).
  static std::pair<std::string, std::string> EntryIn(const Tree& tree, int n) {
    auto contents = [&](const std::string& name) {
      auto at = tree.find(name);
      return at == tree.end() ? std::string() : *at->second;
    };
    return {contents("GENERAL." + EntryNumberText(n)), contents("GENERALG." + EntryNumberText(n))};
  }

  // Returns entries 1..entryCount as they stand on the disk.
  std::vector<std::pair<std::string, std::string>> CountedEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int n = 1; n <= news.entryCount; ++n) entries.push_back({ReadBytes(PlainName(n)), ReadBytes(GraphicsName(n))});
    return entries;
  }

  // Notes one state that failed the model.
  void Failed(const std::string& what, const std::string& why) {
    if (++failures <= kFailuresShown) shown += what + "\n" + why;
    onDisk = ReadTree(dir.path());
  }

  // Enters the conference as a caller's session does; false (the state noted
  // as failed) when that fails or reports a problem.
  bool Entered(const std::string& what) {
    UseConference();
    if (OpenConference(1) && news.fileProblems.empty()) return true;
    Failed(what, "  entering the conference failed: " + (news.fileProblems.empty() ? "" : news.fileProblems[0]) + "\n");
    return false;
  }

  // Writes plan as the conference's journal.
  void WriteJournal(const RenumberPlan& plan) {
    std::string journal;
    for (const std::string& line : JournalLines(plan)) journal += line + "\r\n";
    WriteBytes(At("GENERAL.JNL"), journal);
  }

  // Records a session's entering the conference, which finishes the journal
  // it finds, leaving count entries; notes what it leaves as wanted.
  Recording RecordedEntering(int count) {
    Recording recording(dir.path());
    recording.Record([&] {
      UseConference();
      ASSERT_TRUE(OpenConference(1));
      ASSERT_EQ(news.entryCount, count);
    });
    wanted = Essential(ReadTree(dir.path()));
    EXPECT_EQ(wanted.count("GENERAL.JNL"), 0u);
    return recording;
  }

  // Returns the check that entering the conference leaves it whole with count
  // entries, its files those that wanted holds.
  Check EnteringLeavesWhatTheRunLeft(int count) {
    return [this, count](const Tree& state, size_t, const std::string& what) {
      Materialise(dir.path(), state, onDisk);
      UseConference();
      const bool whole = OpenConference(1);
      onDisk = ReadTree(dir.path());
      const std::string differences = Differences(Essential(onDisk), wanted);
      if (!whole || news.entryCount != count || !differences.empty())
        Failed(what, "  entering the conference leaves " + std::to_string(news.entryCount) + " entries:\n" +
                         differences + (news.fileProblems.empty() ? "" : news.fileProblems[0] + "\n"));
    };
  }

  // Checks every state of both models and expects none to fail.
  void ExpectEveryStateRecovers(const Recording& recording, const Check& check) {
    for (const bool reordered : {false, true}) {
      failures = 0;
      shown.clear();
      onDisk = ReadTree(dir.path());
      CrashStates states(recording);
      const int count = reordered ? states.ForEachReordered(check) : states.ForEachInOrder(check);
      const std::string model = reordered ? "reordered" : "in order";
      EXPECT_EQ(failures, 0) << failures << " of " << count << " states " << model << " fail; the first:\n" << shown;
      RecordProperty("states " + model, count);
    }
  }

  static constexpr int kFailuresShown = 5;
  TempDirectory dir{QuickFolder()};
  TempDirectory output;
  Tree onDisk;                                // what the run's folder holds as the checks last left or read it
  std::map<std::string, std::string> wanted;  // the files an uninterrupted run leaves
  int console = -1;
  int failures = 0;
  std::string shown;
};

// The nightly run on a conference of eight entries, two of them expired, one
// without its graphics copy, with a header and NEWS files: expiry with removals
// and moves, then the NEWS build. After a power loss at any point, a caller
// entering the conference sees every entry that is not expired once, in
// order, with its own graphics copy; the next nightly run then leaves what
// an uninterrupted run leaves, and says so with exit code 0. The NEWS files
// are at every point the old ones or the new ones, never anything between.
TEST_F(PowerLossTest, TheNightlyRunRecoversFromAPowerLossAtAnyPoint) {
  fs::create_directories(At("news"));
  WriteBytes(At("news.cfg"), kHeadLines + "General\r\n" + At("GENERAL") + "\r\n" + At("news/NEWS") + "\r\n" +
                                 At("news/NEWSG") + "\r\n\r\n");
  WriteBytes(At("GENERAL.000"), "header\r\n");
  WriteBytes(At("GENERALG.000"), "G:header\r\n");
  UseConference();
  const std::set<int> expired = {2, 5};
  std::vector<std::pair<std::string, std::string>> original;
  for (int n = 1; n <= 8; ++n) {
    // Each entry's copies differ in length, so that no two entries read alike.
    const std::string text = "entry " + std::string(static_cast<size_t>(n), '*');
    WriteEntry(n, expired.count(n) ? "01-01-20" : "00-00-00", text, n != 4);
    original.push_back({ReadBytes(PlainName(n)), n == 4 ? std::string() : ReadBytes(GraphicsName(n))});
  }
  WriteBytes(At("news/NEWS"), "old news\r\n");
  WriteBytes(At("news/NEWSG"), "old graphics news\r\n");

  Recording recording(dir.path());
  std::string cleanOutput;
  recording.Record([&] { ASSERT_EQ(RunNightly(cleanOutput), 0) << cleanOutput; });
  const Tree after = ReadTree(dir.path());
  wanted = Essential(after);
  ASSERT_EQ(EntryIn(after, 6), original[7]);  // the run did move the entries

  auto check = [&](const Tree& state, size_t, const std::string& what) {
    for (const std::string newsFile : {"news/NEWS", "news/NEWSG"}) {
      auto at = state.find(newsFile);
      const std::string found = at == state.end() ? "(missing)" : *at->second;
      if (found != *recording.Before().at(newsFile) && found != *after.at(newsFile))
        return Failed(what, "  " + newsFile + " is neither the old nor the new one: " + found + "\n");
    }
    Materialise(dir.path(), state, onDisk);
    // A caller enters the conference first.
    if (!Entered(what)) return;
    const auto seen = CountedEntries();
    size_t next = 0;
    for (size_t n = 0; n < original.size(); ++n) {
      if (next < seen.size() && seen[next] == original[n]) ++next;
      else if (!expired.count(static_cast<int>(n) + 1))
        return Failed(what,
                      "  the caller does not see entry " + std::to_string(n + 1) + " as it was, or sees it split\n");
    }
    if (next != seen.size()) return Failed(what, "  the caller sees an entry that is not one of them\n");
    // Then the next night's run.
    std::string printed;
    const int code = RunNightly(printed);
    onDisk = ReadTree(dir.path());
    const std::string differences = Differences(Essential(onDisk), wanted);
    if (code != 0 || printed != cleanOutput || !differences.empty())
      return Failed(what, "  the next run (exit code " + std::to_string(code) + ") leaves:\n" + differences + printed);
  };
  ExpectEveryStateRecovers(recording, check);
}

// A save into a conference of three entries, with a graphics copy left at
// number 4 by a save that was cut short before. After a power loss at any
// point, a caller entering the conference finds the three entries as they
// were and the new one whole or not at all, and surely whole once "saved!"
// has been said; the next caller's save lands whole at the number after them.
TEST_F(PowerLossTest, ASaveIsWholeOrAbsentAfterAPowerLossAtAnyPoint) {
  UseConference();
  std::vector<std::pair<std::string, std::string>> original;
  for (int n = 1; n <= 3; ++n) {
    WriteEntry(n, "00-00-00", "entry " + std::to_string(n));
    original.push_back({ReadBytes(PlainName(n)), ReadBytes(GraphicsName(n))});
  }
  WriteBytes(GraphicsName(4), "00-00-00\r\nG:a save cut short\r\n");
  const std::pair<std::string, std::string> saved{"00-00-00\r\nsaved\r\n", "00-00-00\r\nG:saved\r\n"};
  const std::pair<std::string, std::string> next{"00-00-00\r\nthe next one\r\n", "00-00-00\r\nG:the next one\r\n"};
  auto store = [](const std::pair<std::string, std::string>& entry) {
    auto copy = [](const std::string& bytes) { return [bytes](ReplacementFile& file) { return file.Write(bytes); }; };
    return StoreNewEntry(copy(entry.first), copy(entry.second));
  };

  Recording recording(dir.path());
  recording.Record([&] {
    news.entryCount = 3;
    ASSERT_EQ(store(saved).number, 4);
  });
  const size_t end = recording.Changes().size();

  auto check = [&](const Tree& state, size_t point, const std::string& what) {
    Materialise(dir.path(), state, onDisk);
    if (!Entered(what)) return;
    auto seen = CountedEntries();
    if (seen.size() < 3 || !std::equal(original.begin(), original.end(), seen.begin()))
      return Failed(what, "  the three entries are not as they were\n");
    if (seen.size() > 4 || (seen.size() == 4 && seen[3] != saved))
      return Failed(what, "  the caller sees the new entry split or something else as it\n");
    if (point == end && seen.size() != 4) return Failed(what, "  the entry is gone although it was said to be saved\n");
    const size_t before = seen.size();
    const StoredEntry stored = store(next);
    seen = CountedEntries();
    if (stored.outcome != StoredEntry::Outcome::Saved || seen.size() != before + 1 || seen.back() != next ||
        static_cast<size_t>(stored.number) != seen.size())
      return Failed(what, "  the next save does not land whole after them\n");
    onDisk = ReadTree(dir.path());
  };
  ExpectEveryStateRecovers(recording, check);
}

// A renumbering journal of an older run (no waves), left with entry 3 moved
// to 2 but for its graphics copy; the next session's entering the conference
// finishes it. After a power loss at any point of that, entering again leaves
// what the uninterrupted finish leaves.
TEST_F(PowerLossTest, AnOlderRunsJournalIsFinishedAfterAPowerLossAtAnyPoint) {
  UseConference();
  WriteEntry(1, "00-00-00", "one");
  WriteEntry(2, "00-00-00", "three");
  fs::rename(GraphicsName(2), GraphicsName(3));
  WriteEntry(4, "00-00-00", "four");
  WriteEntry(5, "00-00-00", "five", false);
  WriteBytes(GraphicsName(4) + "x", "unrelated\r\n");
  WriteJournal({{2}, {{3, 2, true}, {4, 3, true}, {5, 4, false}}});
  ExpectEveryStateRecovers(RecordedEntering(4), EnteringLeavesWhatTheRunLeft(4));
}

// A journal in waves that mixes every kind of step: removals, moves straight
// to a number freed one wave before, an entry without a graphics copy, and
// one waiting under its staging names; entering the conference carries it
// out. After a power loss at any point of that, entering again leaves what
// the uninterrupted run leaves: what each step left is read from the names.
TEST_F(PowerLossTest, AJournalInWavesIsFinishedAfterAPowerLossAtAnyPoint) {
  UseConference();
  for (int n = 1; n <= 8; ++n)
    WriteEntry(n, n == 2 || n == 5 ? "01-01-20" : "00-00-00", "entry " + std::string(static_cast<size_t>(n), '*'),
               n != 4);
  RenumberPlan plan{{2, 5}, {{3, 2, true}, {4, 3, false}, {6, 4, true}, {7, 5, true}, {8, 6, true}}, 5};
  const int waves[] = {2, 3, 4, 2, 5};
  for (size_t k = 0; k < plan.moves.size(); ++k) {
    RenumberPlan::Move& move = plan.moves[k];
    move.wave = waves[k];
    move.staged = move.from == 8;
    move.plainSize = static_cast<long long>(ReadBytes(PlainName(move.from)).size());
    move.graphicsSize = move.graphics ? static_cast<long long>(ReadBytes(GraphicsName(move.from)).size()) : -1;
  }
  WriteJournal(plan);
  ExpectEveryStateRecovers(RecordedEntering(6), EnteringLeavesWhatTheRunLeft(6));
}

}  // namespace
