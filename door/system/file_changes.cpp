#include "door/system/file_changes.h"

#include <cerrno>
#include <utility>

namespace {

FileChangeWatcher fileChangeWatcher;
SystemCallWatcher systemCallWatcher;

}  // namespace

FileChangeWatcher WatchFileChanges(FileChangeWatcher watcher) {
  return std::exchange(fileChangeWatcher, std::move(watcher));
}

SystemCallWatcher WatchSystemCalls(SystemCallWatcher watcher) {
  return std::exchange(systemCallWatcher, std::move(watcher));
}

void ReportFileChange(const FileChange& change) {
  if (!fileChangeWatcher) return;
  const int savedErrno = errno;
  fileChangeWatcher(change);
  errno = savedErrno;
}

void ReportSystemCall() {
  if (!systemCallWatcher) return;
  const int savedErrno = errno;
  systemCallWatcher();
  errno = savedErrno;
}
