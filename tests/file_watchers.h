#pragma once
// Watchers of the files units that tests install: counts of the changes to
// the disk and of the calls to the system, and a stop at a change as a kill would.
#include <signal.h>

#include <utility>

#include "door/system/file_changes.h"

// Returns true when change alters the disk; a sync only makes earlier ones durable.
inline bool ChangesTheDisk(const FileChange& change) {
  return change.kind != FileChange::Kind::SyncData && change.kind != FileChange::Kind::SyncFolder;
}

// While it lives, counts the changes to the disk (creating, writing, renaming,
// removing a file, setting its time), failed ones too.
class FileChangeCounter {
 public:
  FileChangeCounter()
      : previous_(WatchFileChanges([this](const FileChange& change) { changes_ += ChangesTheDisk(change); })) {}
  FileChangeCounter(const FileChangeCounter&) = delete;
  FileChangeCounter& operator=(const FileChangeCounter&) = delete;
  ~FileChangeCounter() { WatchFileChanges(std::move(previous_)); }
  // Returns the changes counted so far.
  long long Changes() const { return changes_; }

 private:
  long long changes_ = 0;
  FileChangeWatcher previous_;
};

// While it lives, counts the calls to the system that the files units and the text reader make.
class SystemCallCounter {
 public:
  SystemCallCounter() : previous_(WatchSystemCalls([this] { ++calls_; })) {}
  SystemCallCounter(const SystemCallCounter&) = delete;
  SystemCallCounter& operator=(const SystemCallCounter&) = delete;
  ~SystemCallCounter() { WatchSystemCalls(std::move(previous_)); }
  // Returns the calls counted so far.
  long long Calls() const { return calls_; }

 private:
  long long calls_ = 0;
  SystemCallWatcher previous_;
};

// Ends this process as a kill would, at once and without cleaning up, right
// after its changes-th change to the disk from now (1 or more). For a child a
// test forks: the watcher stays, and worker processes forked later count on
// from where the child was.
inline void StopAfterFileChanges(long long changes) {
  WatchFileChanges([left = changes](const FileChange& change) mutable {
    if (ChangesTheDisk(change) && --left == 0) raise(SIGKILL);
  });
}
