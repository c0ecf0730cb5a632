#pragma once
// The one way out of the files units to the disk that a test may watch: every
// change they make (a file created or written, a name made, moved or removed, a
// time set) and every sync that makes changes durable is reported here as it
// is made, so that a test can count them, stop the run at one of them, or
// record them and rebuild what a power loss at any point would leave.
// Production installs no watcher: then a report costs a test of an empty slot.
#include <functional>
#include <string_view>

struct FileChange {
  enum class Kind {
    Create,      // path made as a new, empty file
    Write,       // bytes written into path at offset
    SyncData,    // path's data made durable (its name not)
    Rename,      // path renamed to other, replacing what stood there
    Exchange,    // path and other swapped
    Link,        // other made a second name of path
    Remove,      // the name path removed
    SyncFolder,  // the names in folder path made durable
    SetTime,     // path's last-write time set to time
  };
  Kind kind = Kind::Create;
  std::string_view path = {};
  std::string_view other = {};  // the second name of a rename, exchange or link
  long long offset = 0;         // where a write went in the file
  std::string_view bytes = {};  // what a write wrote
  long long time = 0;           // seconds since 1970
  bool done = true;             // false when the call failed and changed nothing
};

// Called for each change and sync right after the call; none while empty.
// The calls come from whichever thread made the change, one at a time.
using FileChangeWatcher = std::function<void(const FileChange&)>;

// Installs watcher for what comes from now on; returns the one it replaces.
FileChangeWatcher WatchFileChanges(FileChangeWatcher watcher);

// Called for each call to the system that the files units and the text reader
// make, so that a benchmark can count them; none while empty. The calls
// come from whichever thread made the call, one at a time.
using SystemCallWatcher = std::function<void()>;

// Installs watcher for the calls from now on; returns the one it replaces.
SystemCallWatcher WatchSystemCalls(SystemCallWatcher watcher);

// For the units of door/system that go to the disk:

// Passes change to the watcher installed, if any; errno is kept.
void ReportFileChange(const FileChange& change);

// Tells the system-call watcher installed, if any, of one call.
void ReportSystemCall();

// Reports one call to the system and returns its result.
template <typename Result>
Result SystemCall(Result result) {
  ReportSystemCall();
  return result;
}

// Reports the change that describe() gives for a call that returned result
// (negative: it failed), and returns result.
template <typename Result, typename Describe>
Result Reported(Result result, Describe describe) {
  FileChange change = describe();
  change.done = result >= 0;
  ReportFileChange(change);
  return result;
}
