#include "door/system/file_changes.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

namespace {

// A watcher is called one call at a time, whichever thread makes the call;
// whether one is installed is read without the lock, so that a run without
// watchers pays a load per report and nothing more.
template <typename Watcher>
struct WatcherSlot {
  std::mutex lock;
  Watcher watcher;
  std::atomic<bool> installed{false};

  Watcher Install(Watcher replacement) {
    std::lock_guard<std::mutex> guard(lock);
    installed.store(static_cast<bool>(replacement), std::memory_order_release);
    return std::exchange(watcher, std::move(replacement));
  }

  template <typename... Arguments>
  void Call(const Arguments&... arguments) {
    if (!installed.load(std::memory_order_acquire)) return;
    const int savedErrno = errno;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (watcher) watcher(arguments...);
    }
    errno = savedErrno;
  }
};

WatcherSlot<FileChangeWatcher> fileChanges;
WatcherSlot<SystemCallWatcher> systemCalls;

}  // namespace

FileChangeWatcher WatchFileChanges(FileChangeWatcher watcher) { return fileChanges.Install(std::move(watcher)); }

SystemCallWatcher WatchSystemCalls(SystemCallWatcher watcher) { return systemCalls.Install(std::move(watcher)); }

void ReportFileChange(const FileChange& change) { fileChanges.Call(change); }

void ReportSystemCall() { systemCalls.Call(); }
