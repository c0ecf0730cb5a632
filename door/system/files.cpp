#include "door/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>
#include <sys/syscall.h>
#include <unordered_map>
#include <vector>

#include "door/system/file_changes.h"

namespace {

long long fileChangesCounted = 0;
long long fileChangesBeforeStop = 0;
long long systemCallsMade = 0;

// Counts one call to the system and returns its result.
template <typename Result>
Result Sys(Result result) {
  ++systemCallsMade;
  return result;
}

FileChangeWatcher fileChangeWatcher;

// Passes change to the watcher; a change (not a sync) is counted, whatever
// its outcome, and ends the process as a kill would when the test's limit is reached.
void Report(const FileChange& change) {
  const int savedErrno = errno;
  if (fileChangeWatcher) fileChangeWatcher(change);
  const bool sync = change.kind == FileChange::Kind::SyncData || change.kind == FileChange::Kind::SyncFolder;
  if (!sync && ++fileChangesCounted == fileChangesBeforeStop) raise(SIGKILL);
  errno = savedErrno;
}

// Reports the change that describe() gives for a call that returned result
// (negative: it failed), and returns result.
template <typename Result, typename Describe>
Result Reported(Result result, Describe describe) {
  FileChange change = describe();
  change.done = result >= 0;
  Report(change);
  return result;
}

using Kind = FileChange::Kind;

// Removes the name path; the call's result.
int Unlink(const std::string& path) {
  return Reported(Sys(unlink(path.c_str())), [&] { return FileChange{.kind = Kind::Remove, .path = path}; });
}

// Renames from to to, replacing what stands there; the call's result.
int Rename(const std::string& from, const std::string& to) {
  return Reported(Sys(rename(from.c_str(), to.c_str())),
                  [&] { return FileChange{.kind = Kind::Rename, .path = from, .other = to}; });
}

// Swaps the names first and second; the call's result.
int Exchange(const std::string& first, const std::string& second) {
  return Reported(Sys(renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE)),
                  [&] { return FileChange{.kind = Kind::Exchange, .path = first, .other = second}; });
}

// The mark of this program's temporary files: the prefix, then mkostemp's six characters.
constexpr std::string_view kTemporaryPrefix = ".noticor-";
// A temporary file untouched this long belongs to a run that is gone: a live
// writer writes its temporaries completely within seconds.
constexpr time_t kLeftoverAge = 10 * 60;
// What a replacement gathers before it writes: a NEWS file of a full
// conference goes out in a few calls.
constexpr size_t kBufferSize = 256 * 1024;

// One probe: a link counts as there, whether or not its end exists.
bool PathExists(const char* path) {
  struct stat info;
  return Sys(lstat(path, &info)) == 0;
}

// Calls back with the name and type (a DT_ value) of every entry of directory;
// false when it cannot be read. One large buffer: a folder of a thousand
// entries costs two or three calls.
template <typename Each>
bool ReadDirectory(const std::string& directory, Each each) {
  const int fd = Sys(open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0) return false;
  static std::vector<char> buffer(128 * 1024);
  bool read = true;
  for (;;) {
    const long got = Sys(syscall(SYS_getdents64, fd, buffer.data(), buffer.size()));
    if (got <= 0) {
      read = got == 0;
      break;
    }
    for (long at = 0; at < got;) {
      // linux_dirent64: inode, offset, record length, type, name.
      const char* record = buffer.data() + at;
      unsigned short length;
      std::memcpy(&length, record + 16, sizeof length);
      const unsigned char type = static_cast<unsigned char>(record[18]);
      const char* name = record + 19;
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) each(name, type);
      at += length;
    }
  }
  Sys(close(fd));
  return read;
}

// Returns the entry of directory whose name equals component ignoring case; empty when none.
std::string MatchInDirectory(const std::string& directory, const std::string& component) {
  std::string found;
  ReadDirectory(directory, [&](const char* name, unsigned char) {
    if (found.empty() && strcasecmp(name, component.c_str()) == 0) found = name;
  });
  return found;
}

// Returns the directory part of path, with its trailing "/", or empty.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Returns true when name is one of this program's temporary file names.
bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + 6 || !name.starts_with(kTemporaryPrefix)) return false;
  for (char c : name.substr(kTemporaryPrefix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Moves start, the beginning of a component, past whole runs of "./" and "/"
// eight bytes at a time: a name padded with them then costs little more than its length.
void SkipDotsAndSlashes(const std::string& name, size_t& start) {
  static constexpr char kDots[8] = {'.', '/', '.', '/', '.', '/', '.', '/'};
  static constexpr char kSlashes[8] = {'/', '/', '/', '/', '/', '/', '/', '/'};
  while (start + 8 <= name.size() &&
         (std::memcmp(name.data() + start, kDots, 8) == 0 || std::memcmp(name.data() + start, kSlashes, 8) == 0))
    start += 8;
}


// The folder indexes of the open scopes: every name of a folder, read once,
// under its case-folded form, and kept current by this run's own changes.
struct ListedName {
  std::string name;
  unsigned char type;  // DT_REG, DT_DIR, ... as the folder listed it; DT_UNKNOWN when it did not say
};
struct FolderIndex {
  std::unordered_map<std::string, std::vector<ListedName>> names;
};

int folderIndexScopes = 0;
// By the folder's path as found on disk.
std::unordered_map<std::string, FolderIndex> folderIndexes;
// The folder as a name gave it, to its path as found (the same when it matched exactly).
std::unordered_map<std::string, std::string> folderFound;

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Splits path into its folder ("" for the current one) and its last component.
std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// Returns path's folder joined with base as this unit writes paths.
std::string Joined(const std::string& folder, const std::string& base) {
  if (folder.empty()) return base;
  return folder.back() == '/' ? folder + base : folder + "/" + base;
}

// Returns the index of the folder found at path, when one is kept.
FolderIndex* IndexAt(const std::string& path) {
  auto found = folderIndexes.find(path);
  return found == folderIndexes.end() ? nullptr : &found->second;
}

// Notes a name that this run made (or found made) in a kept index.
void NoteNamed(const std::string& path, unsigned char type) {
  const auto [folder, base] = SplitFolder(path);
  FolderIndex* index = IndexAt(folder);
  if (!index || base.empty()) return;
  std::vector<ListedName>& same = index->names[Folded(base)];
  for (ListedName& listed : same)
    if (listed.name == base) {
      listed.type = type;
      return;
    }
  same.push_back({base, type});
}

// Notes a name that this run removed (or found gone) in a kept index.
void NoteGone(const std::string& path) {
  const auto split = SplitFolder(path);
  const std::string& folder = split.first;
  const std::string& base = split.second;
  FolderIndex* index = IndexAt(folder);
  if (!index) return;
  auto same = index->names.find(Folded(base));
  if (same == index->names.end()) return;
  std::erase_if(same->second, [&](const ListedName& listed) { return listed.name == base; });
  if (same->second.empty()) index->names.erase(same);
}

// Drops the index of path's folder: something changed there behind this run's back.
void ForgetFolderOf(const std::string& path) {
  const std::string folder = SplitFolder(path).first;
  folderIndexes.erase(folder);
  std::erase_if(folderFound, [&](const auto& alias) { return alias.second == folder; });
}

std::string FindBySearch(const std::string& name);

// Returns the index of folder (as a name gave it), reading the folder when none
// is kept, and sets found to the folder's path as found; null when no such folder can be read.
FolderIndex* IndexOf(const std::string& folder, std::string& found) {
  auto alias = folderFound.find(folder);
  if (alias != folderFound.end()) {
    found = alias->second;
    if (FolderIndex* index = IndexAt(found)) return index;
  }
  FolderIndex index;
  auto add = [&](const char* name, unsigned char type) { index.names[Folded(name)].push_back({name, type}); };
  found = folder;
  if (!ReadDirectory(folder, add)) {
    found = folder.empty() ? std::string() : FindBySearch(folder);
    if (found.empty() || found == folder || !ReadDirectory(found, add)) return nullptr;
  }
  folderFound[folder] = found;
  return &(folderIndexes[found] = std::move(index));
}

// What the index says of a name: its path (empty when none), its type and whether the index gave it.
struct Located {
  std::string path;
  unsigned char type = DT_UNKNOWN;
  bool listed = false;
};

// Looks name up in its folder's index; false when no index can serve (no scope
// open, or a name this needs the search for). A name the index lacks is probed
// once under its exact name, so that one another process made is still found.
bool LocateIndexed(const std::string& name, Located& result) {
  if (folderIndexScopes == 0) return false;
  const auto [folder, base] = SplitFolder(name);
  if (base.empty() || base == "." || base == ".." || base.size() > NAME_MAX) return false;
  std::string found;
  FolderIndex* index = IndexOf(folder, found);
  // A folder that cannot be listed may still hold the name exactly: the search probes it.
  if (!index) return false;
  auto same = index->names.find(Folded(base));
  if (same != index->names.end() && !same->second.empty()) {
    const ListedName* pick = &same->second.front();
    for (const ListedName& listed : same->second)
      if (listed.name == base) pick = &listed;
    result = {found == folder ? Joined(folder, pick->name) : Joined(found, pick->name), pick->type, true};
    return true;
  }
  const std::string exact = Joined(found, base);
  struct stat info;
  if (Sys(lstat(exact.c_str(), &info)) != 0) {
    result = {};
    return true;
  }
  const unsigned char type = S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
  NoteNamed(exact, type);
  result = {found == folder ? name : exact, type, false};
  return true;
}

// Returns what name means, as FindExisting does, with the index's word on its type.
Located Locate(const std::string& name) {
  Located result;
  if (!LocateIndexed(name, result)) result.path = FindBySearch(name);
  return result;
}

// Runs operation on the path that name means; when a name the index gave has
// gone meanwhile, reads the folder again and tries once more. Returns the
// operation's result (failing with ENOENT when nothing matches).
template <typename Operation>
int OnLocated(const std::string& name, Operation operation) {
  for (int attempt = 0;; ++attempt) {
    const Located located = Locate(name);
    if (located.path.empty()) {
      errno = ENOENT;
      return -1;
    }
    const int result = operation(located);
    if (result >= 0 || errno != ENOENT || !located.listed || attempt > 0) return result;
    const int error = errno;
    ForgetFolderOf(located.path);
    errno = error;
  }
}

}  // namespace

FileChangeWatcher WatchFileChanges(FileChangeWatcher watcher) {
  return std::exchange(fileChangeWatcher, std::move(watcher));
}

FolderIndexScope::FolderIndexScope() { ++folderIndexScopes; }

FolderIndexScope::~FolderIndexScope() {
  if (--folderIndexScopes > 0) return;
  folderIndexes.clear();
  folderFound.clear();
}

long long SystemCallsMade() { return systemCallsMade; }

void NoteSystemCall() { ++systemCallsMade; }

void NoteSystemCallsOfWorker(long long calls) { systemCallsMade += calls; }

namespace {

// Opens the regular file that name means, never a device, pipe or folder;
// confirm looks at the open file as well, for a name that may have changed in
// between. Sets path, when given, to the name that was opened.
int OpenFound(const std::string& name, int access, bool confirm, std::string* path = nullptr) {
  return OnLocated(name, [&](const Located& located) {
    if (path) *path = located.path;
    struct stat info;
    // Looked at before the open so that no device is opened at all.
    if (located.type != DT_REG) {
      if (Sys(stat(located.path.c_str(), &info)) != 0) return -1;
      if (!S_ISREG(info.st_mode)) {
        errno = EEXIST;
        return -1;
      }
    }
    // Never blocks on the open: a pipe or device that took the name meanwhile is refused after it.
    const int fd = Sys(open(located.path.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd < 0 || !confirm) return fd;
    // Blocking again for callers that hand the descriptor on; none of the other status flags was set.
    int error = 0;
    if (Sys(fstat(fd, &info)) != 0) error = errno;
    else if (!S_ISREG(info.st_mode)) error = EEXIST;
    else if (Sys(fcntl(fd, F_SETFL, 0)) != 0) error = errno;
    if (error == 0) return fd;
    Sys(close(fd));
    errno = error;
    return -1;
  });
}

}  // namespace

int OpenRegularFile(const std::string& name, int access) {
  const int fd = OpenFound(name, access, true);
  return fd < 0 ? -1 : fd;
}

int OpenListedFile(const std::string& name) {
  const int fd = OpenFound(name, O_RDONLY, false);
  return fd < 0 ? -1 : fd;
}

std::string FindExisting(const std::string& name) {
  Located located;
  if (LocateIndexed(name, located)) return located.path;
  return FindBySearch(name);
}

namespace {

std::string FindBySearch(const std::string& name) {
  if (name.empty()) return {};
  if (PathExists(name.c_str())) return name;
  // One pass over the name. "." and empty components are dropped, so a name
  // padded with "./" still comes out short enough for the system to open.
  std::string path;
  if (name[0] == '/') path = "/";
  std::string part;
  size_t start = 0;
  while (start <= name.size()) {
    SkipDotsAndSlashes(name, start);
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    const std::string_view component(name.data() + start, slash - start);
    start = slash + 1;
    if (component.empty() || component == ".") continue;
    if (component.size() > NAME_MAX) return {};
    const size_t before = path.size();
    if (before > 0 && path.back() != '/') path += '/';
    path.append(component);
    // Longer than the system takes: nothing can be found under it.
    if (path.size() >= PATH_MAX) return {};
    if (component == ".." || PathExists(path.c_str())) continue;
    path.resize(before);
    part.assign(component);
    std::string match = MatchInDirectory(path, part);
    if (match.empty()) return {};
    if (before > 0 && path.back() != '/') path += '/';
    path += match;
  }
  if (path.empty()) path = ".";
  return path;
}

}  // namespace

namespace {

// Returns the path for writing name when its folder's index can tell it
// without asking the disk, else empty.
std::string IndexedPathForWriting(const std::string& name) {
  if (folderIndexScopes == 0) return {};
  const auto [folder, base] = SplitFolder(name);
  if (base.empty() || base == "." || base == "..") return {};
  std::string found;
  FolderIndex* index = IndexOf(folder, found);
  if (!index) return {};
  auto same = index->names.find(Folded(base));
  if (same == index->names.end() || same->second.empty()) return found == folder ? name : Joined(found, base);
  const ListedName* pick = &same->second.front();
  for (const ListedName& listed : same->second)
    if (listed.name == base) pick = &listed;
  return found == folder ? Joined(folder, pick->name) : Joined(found, pick->name);
}

}  // namespace

std::string PathForWriting(const std::string& name) {
  if (std::string indexed = IndexedPathForWriting(name); !indexed.empty()) return indexed;
  std::string existing = FindExisting(name);
  if (!existing.empty()) return existing;
  std::string directory = DirectoryOf(name);
  if (directory.empty() || directory == "/") return name;
  std::string base = name.substr(directory.size());
  std::string parent = FindExisting(directory.substr(0, directory.size() - 1));
  if (parent.empty()) return name;
  return parent + "/" + base;
}

std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info;
    if (Sys(lstat(current.c_str(), &info)) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::vector<char> text(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t got = Sys(readlink(current.c_str(), text.data(), text.size()));
    if (got <= 0 || static_cast<size_t>(got) >= text.size()) return current;
    std::string pointsTo(text.data(), static_cast<size_t>(got));
    current = pointsTo[0] == '/' ? pointsTo : DirectoryOf(current) + pointsTo;
  }
  return current;
}

bool MeansNoFile(int error) {
  return error == ENOENT || error == ENOTDIR || error == EEXIST || error == ELOOP || error == ENAMETOOLONG;
}

FileFound ProbeFile(const std::string& name, int& error) {
  const int fd = OpenRegularFile(name, O_RDONLY);
  if (fd >= 0) {
    Sys(close(fd));
    error = 0;
    return FileFound::Readable;
  }
  error = errno;
  return MeansNoFile(error) ? FileFound::Missing : FileFound::Unreadable;
}

bool FileExists(const std::string& name) {
  int error;
  return ProbeFile(name, error) == FileFound::Readable;
}

void FileGetTime(const std::string& name, FileTime& time) {
  int fd = OpenRegularFile(name, O_RDONLY);
  struct stat info;
  bool found = fd >= 0 && Sys(fstat(fd, &info)) == 0;
  if (fd >= 0) Sys(close(fd));
  if (!found) {
    time.year = -1;
    return;
  }
  tm local{};
  localtime_r(&info.st_mtim.tv_sec, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) {
    time = {1980, 1, 1, 0, 0, 0};
    return;
  }
  if (year > 2107) {
    time = {2107, 12, 31, 23, 59, 58};
    return;
  }
  time = {year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec / 2 * 2};
}

void FileSetTime(const std::string& name, int year, int month, int day, int hour, int minute, int second) {
  std::string path;
  int fd = OpenFound(name, O_RDWR, true, &path);
  if (fd < 0) return;
  tm local{};
  local.tm_year = (year == 0 ? 1980 : year) - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second / 2 * 2;
  local.tm_isdst = -1;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = mktime(&local);
  times[1].tv_nsec = 0;
  Reported(Sys(futimens(fd, times)),
           [&] { return FileChange{.kind = Kind::SetTime, .path = path, .time = times[1].tv_sec}; });
  Sys(close(fd));
}

namespace {

// Removes the leftover temporary file at path (lstat-checked: a link is never followed).
void RemoveIfLeftover(const std::string& path, time_t now) {
  struct stat info;
  if (Sys(lstat(path.c_str(), &info)) != 0 || !S_ISREG(info.st_mode)) return;
  if (now - info.st_mtim.tv_sec < kLeftoverAge) return;
  if (Unlink(path) == 0) NoteGone(path);
}

// Removes the leftovers of folder (with its trailing "/", or empty), from
// its index when one is kept: the folder is then not read a second time.
void SweepFolder(const std::string& folder) {
  const std::string key = folder.empty() ? std::string() : folder.size() == 1 ? folder : folder.substr(0, folder.size() - 1);
  FolderIndex* index = IndexAt(key);
  if (!index) {
    RemoveLeftoverTemporaries(folder);
    return;
  }
  std::vector<std::string> leftovers;
  for (const auto& [folded, same] : index->names)
    for (const ListedName& listed : same)
      if (IsTemporaryName(listed.name)) leftovers.push_back(Joined(key, listed.name));
  const time_t now = time(nullptr);
  for (const std::string& path : leftovers) RemoveIfLeftover(path, now);
}

}  // namespace

void RemoveLeftoverTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const time_t now = time(nullptr);
  while (dirent* entry = readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat info;
    // Only plain files of ours, by their own name: a link is never followed.
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_mtim.tv_sec < kLeftoverAge) continue;
    const std::string path = folder + entry->d_name;
    const int removed = Reported(Sys(unlinkat(dirfd(dir), entry->d_name, 0)),
                                 [&] { return FileChange{.kind = Kind::Remove, .path = path}; });
    if (removed == 0) NoteGone(path);
  }
  closedir(dir);
}

bool RemoveFile(const std::string& name) {
  return OnLocated(name, [](const Located& located) {
    const int result = Unlink(located.path);
    if (result == 0 || errno == ENOENT) NoteGone(located.path);
    return result;
  }) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return OnLocated(from, [&](const Located& located) {
    const std::string target = PathForWriting(to);
    const int result = Rename(located.path, target);
    if (result == 0) {
      NoteGone(located.path);
      NoteNamed(target, located.type);
    } else if (errno == ENOENT) {
      NoteGone(located.path);
    }
    return result;
  }) == 0;
}

bool SyncFolder(const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  const int fd = Sys(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0 && (errno == EACCES || errno == EPERM)) {
    // A folder this run may write but not read cannot be opened to sync it:
    // syncing every file system makes its names durable all the same.
    sync();
    Report(FileChange{.kind = Kind::SyncFolder, .path = path, .done = true});
    return true;
  }
  if (fd < 0) return false;
  int result = Reported(Sys(fsync(fd)), [&] { return FileChange{.kind = Kind::SyncFolder, .path = path}; });
  // A file system that keeps no folder on a disk of its own has nothing to make durable.
  if (result != 0 && errno == EINVAL) result = 0;
  const int error = errno;
  Sys(close(fd));
  errno = error;
  return result == 0;
}

bool SyncFolderOf(const std::string& name) {
  const std::string folder = DirectoryOf(PathForWriting(name));
  return SyncFolder(folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder);
}

long long FileSize(const std::string& name) {
  const std::string path = FindExisting(name);
  struct stat info;
  if (path.empty() || Sys(lstat(path.c_str(), &info)) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

namespace {

// Returns true when the index of to's folder holds a name that to matches
// ignoring case; the exact name itself is left to the rename to refuse.
bool IndexHoldsMatch(const std::string& to) {
  if (folderIndexScopes == 0) return !FindExisting(to).empty();
  const auto [folder, base] = SplitFolder(to);
  std::string found;
  FolderIndex* index = base.empty() || base == "." || base == ".." ? nullptr : IndexOf(folder, found);
  if (!index) return !FindExisting(to).empty();
  auto same = index->names.find(Folded(base));
  return same != index->names.end() && !same->second.empty();
}

}  // namespace

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  int error = 0;
  const int result = OnLocated(from, [&](const Located& located) {
    const std::string& source = located.path;
    if (IndexHoldsMatch(to)) {
      errno = EEXIST;
      return -1;
    }
    const std::string target = PathForWriting(to);
    int done = Reported(Sys(renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)),
                        [&] { return FileChange{.kind = Kind::Rename, .path = source, .other = target}; });
    if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link refuses an existing name too.
      done = Reported(Sys(link(source.c_str(), target.c_str())),
                      [&] { return FileChange{.kind = Kind::Link, .path = source, .other = target}; });
      if (done == 0) Unlink(source);
      // Neither is to be had there: the name was free a moment ago, which on a single-user board is enough.
      else if (errno == EPERM || errno == EOPNOTSUPP) done = Rename(source, target);
    }
    if (done == 0) {
      NoteGone(source);
      NoteNamed(target, located.type);
    } else if (errno == EEXIST) {
      // Made by another process meanwhile: the index takes it in.
      NoteNamed(target, DT_UNKNOWN);
    }
    error = errno;
    return done;
  });
  if (result != 0 && error) errno = error;
  return result == 0;
}

ReplacementFile::~ReplacementFile() { Abandon(); }

bool ReplacementFile::Fail(int error) {
  if (!failed_) error_ = error;
  failed_ = true;
  return false;
}

bool ReplacementFile::Open(const std::string& target) {
  Abandon();
  // Boards link their NEWS files into the host's folders: the link must stay a link.
  target_ = FollowLinks(PathForWriting(target));
  failed_ = false;
  error_ = 0;
  size_ = 0;
  flushed_ = 0;
  placement_ = Placement::None;
  buffer_.clear();
  // Only a file is replaced: a folder, device or pipe of that name is left alone.
  struct stat old;
  if (Sys(lstat(target_.c_str(), &old)) == 0 && !S_ISREG(old.st_mode)) return Fail(S_ISDIR(old.st_mode) ? EISDIR : EEXIST);
  const std::string folder = DirectoryOf(target_);
  // What a killed run left in this folder goes before this run adds its own.
  static std::set<std::string> sweptFolders;
  if (sweptFolders.insert(folder).second) SweepFolder(folder);
  std::string pattern = folder + std::string(kTemporaryPrefix) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = Reported(Sys(mkostemp(name.data(), O_CLOEXEC)),
                 [&] { return FileChange{.kind = Kind::Create, .path = name.data()}; });
  if (fd_ < 0) return Fail(errno);
  temporary_ = name.data();
  NoteNamed(temporary_, DT_REG);
  KeepOwnershipAndMode();
  buffer_.reserve(kBufferSize);
  return true;
}

void ReplacementFile::KeepOwnershipAndMode() {
  struct stat old;
  if (Sys(stat(target_.c_str(), &old)) != 0 || !S_ISREG(old.st_mode)) {
    // A new file: the usual permissions of one, not mkstemp's 0600.
    mode_t mask = umask(0);
    umask(mask);
    Sys(fchmod(fd_, 0666 & ~mask));
    return;
  }
  // The host may read the file as another user or group. Owner and group are
  // kept as far as this process may give them; set-id bits are not carried
  // over to new contents.
  if (Sys(fchown(fd_, old.st_uid, old.st_gid)) != 0 && Sys(fchown(fd_, static_cast<uid_t>(-1), old.st_gid)) != 0) {
    // Not a member of that group: the file stays in ours.
  }
  Sys(fchmod(fd_, old.st_mode & 0777));
}

bool ReplacementFile::FlushBuffer() {
  size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    const ssize_t written = Sys(write(fd_, buffer_.data() + done, buffer_.size() - done));
    Report({.kind = Kind::Write,
            .path = temporary_,
            .offset = flushed_,
            .bytes = std::string_view(buffer_.data() + done, written > 0 ? static_cast<size_t>(written) : 0),
            .done = written >= 0});
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) Fail(errno);
    else if (written == 0) Fail(ENOSPC);
    else {
      done += static_cast<size_t>(written);
      flushed_ += written;
    }
  }
  buffer_.clear();
  return !failed_;
}

bool ReplacementFile::Write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  size_ += static_cast<long long>(bytes.size());
  if (buffer_.size() + bytes.size() > kBufferSize && !FlushBuffer()) return false;
  if (bytes.size() >= kBufferSize) {
    buffer_.assign(bytes.data(), bytes.size());
    return FlushBuffer();
  }
  buffer_.append(bytes.data(), bytes.size());
  return true;
}

bool ReplacementFile::WriteLine(std::string_view line) {
  return Write(line) && Write("\r\n");
}

bool ReplacementFile::Finish() {
  ReplacementFile* only[] = {this};
  return FinishTogether(only);
}

bool ReplacementFile::FinishTogether(std::span<ReplacementFile* const> files) {
  // All written out first, then all their writeback started, then waited
  // for: the disk takes the files in one go instead of one sync after another.
  for (ReplacementFile* file : files)
    if (file->fd_ >= 0) file->FlushBuffer();
  for (ReplacementFile* file : files)
    if (file->fd_ >= 0 && !file->failed_) Sys(sync_file_range(file->fd_, 0, 0, SYNC_FILE_RANGE_WRITE));
  bool all = true;
  for (ReplacementFile* file : files) {
    if (file->fd_ < 0) {
      all = all && !file->failed_ && !file->temporary_.empty();
      continue;
    }
    if (!file->failed_ && Reported(Sys(fdatasync(file->fd_)), [&] {
          return FileChange{.kind = Kind::SyncData, .path = file->temporary_};
        }) != 0)
      file->Fail(errno);
    if (Sys(close(file->fd_)) != 0) file->Fail(errno);
    file->fd_ = -1;
    if (file->failed_) file->Abandon();
    all = all && !file->failed_;
  }
  return all;
}

bool ReplacementFile::PutInPlace() {
  if (failed_ || temporary_.empty()) return false;
  struct stat old;
  const bool oldExists = Sys(lstat(target_.c_str(), &old)) == 0;
  if (oldExists && !S_ISREG(old.st_mode)) return Fail(EEXIST);
  // Swapped, not renamed over: the old contents stay under the temporary name
  // until the replacement is settled, so that it can still be taken back.
  if (oldExists && Exchange(temporary_, target_) == 0) {
    placement_ = Placement::Exchanged;
    NoteNamed(target_, DT_REG);
    return true;
  }
  if (oldExists && errno != EINVAL && errno != ENOSYS) return Fail(errno);
  if (Rename(temporary_, target_) != 0) return Fail(errno);
  NoteGone(temporary_);
  NoteNamed(target_, DT_REG);
  // Over an old file without the swap, the old contents are gone for good.
  placement_ = oldExists ? Placement::Final : Placement::New;
  temporary_.clear();
  return true;
}

void ReplacementFile::Settle() {
  if (placement_ == Placement::Exchanged && Unlink(temporary_) == 0) NoteGone(temporary_);
  temporary_.clear();
}

bool ReplacementFile::TakeBack() {
  bool undone = false;
  switch (placement_) {
    case Placement::Exchanged:
      undone = Exchange(temporary_, target_) == 0;
      break;
    case Placement::New:
      undone = Unlink(target_) == 0;
      if (undone) NoteGone(target_);
      break;
    case Placement::Final:
      errno = ENOTSUP;
      break;
    case Placement::None:
      return true;
  }
  if (!undone) Fail(errno);
  placement_ = undone ? Placement::None : placement_;
  Abandon();
  return undone;
}

bool ReplacementFile::Commit() {
  if (!Finish() || !PutInPlace()) {
    Abandon();
    return false;
  }
  Settle();
  return true;
}

bool CommitBoth(ReplacementFile& first, ReplacementFile& second) {
  ReplacementFile* both[] = {&first, &second};
  if (!ReplacementFile::FinishTogether(both) || !first.PutInPlace()) {
    first.Abandon();
    second.Abandon();
    return false;
  }
  if (!second.PutInPlace()) {
    second.Abandon();
    first.TakeBack();
    return false;
  }
  first.Settle();
  second.Settle();
  return true;
}

ClaimOutcome CommitClaim(ReplacementFile& claim, ReplacementFile& companion) {
  ReplacementFile* both[] = {&claim, &companion};
  if (!ReplacementFile::FinishTogether(both) || !companion.PutInPlace()) {
    claim.Abandon();
    companion.Abandon();
    return ClaimOutcome::Failed;
  }
  // Durable before the claim can be: a claim on the disk without its companion would be half of it.
  if (!SyncFolderOf(companion.target_)) {
    companion.Fail(errno);
    companion.TakeBack();
    claim.Abandon();
    return ClaimOutcome::Failed;
  }
  if (!RenameWithoutReplacing(claim.temporary_, claim.target_)) {
    const int error = errno;
    if (error != EEXIST) claim.Fail(error);
    claim.Abandon();
    companion.TakeBack();
    return error == EEXIST ? ClaimOutcome::Taken : ClaimOutcome::Failed;
  }
  claim.temporary_.clear();
  companion.Settle();
  if (SyncFolderOf(claim.target_)) return ClaimOutcome::Claimed;
  // Not known to be on the disk: the claim is given up, the companion stays a leftover.
  claim.Fail(errno);
  RemoveFile(claim.target_);
  return ClaimOutcome::Failed;
}

void ReplacementFile::Abandon() {
  if (fd_ >= 0) {
    Sys(close(fd_));
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    if (Unlink(temporary_) == 0) NoteGone(temporary_);
    temporary_.clear();
  }
  buffer_.clear();
}

void StopAfterFileChanges(long long changes) {
  fileChangesCounted = 0;
  fileChangesBeforeStop = changes;
}

long long FileChangesCounted() { return fileChangesCounted; }

std::string ResolvedPath(const std::string& name) {
  // Never through the indexes: a name in some other folder is not worth reading that folder for.
  const int scopes = std::exchange(folderIndexScopes, 0);
  const std::string path = FollowLinks(PathForWriting(name));
  folderIndexScopes = scopes;
  if (path.empty()) return {};
  if (char* real = Sys(realpath(path.c_str(), nullptr))) {
    std::string resolved = real;
    free(real);
    return resolved;
  }
  std::string folder = DirectoryOf(path);
  const std::string base = path.substr(folder.size());
  if (base.empty() || base == "." || base == "..") return {};
  char* real = Sys(realpath(folder.empty() ? "." : folder.c_str(), nullptr));
  if (!real) return {};
  std::string resolved = real;
  free(real);
  return resolved == "/" ? "/" + base : resolved + "/" + base;
}

int OpenLockFile(const std::string& name) {
  const std::string path = PathForWriting(name);
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = Sys(open(path.c_str(), O_RDWR | flags));
  if (fd < 0 && errno == ENOENT) {
    fd = Reported(Sys(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0666)),
                  [&] { return FileChange{.kind = Kind::Create, .path = path}; });
    if (fd < 0 && errno == EEXIST) fd = Sys(open(path.c_str(), O_RDWR | flags));
  }
  // A folder we may not write in: a lock is held on a file opened for reading as well.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    const int refused = errno;
    fd = Sys(open(path.c_str(), O_RDONLY | flags));
    // No lock file to read either: what refused to create it is the cause.
    if (fd < 0 && errno == ENOENT) errno = refused;
  }
  if (fd < 0) return -1;
  struct stat info;
  if (Sys(fstat(fd, &info)) != 0 || !S_ISREG(info.st_mode)) {
    Sys(close(fd));
    errno = EEXIST;
    return -1;
  }
  return fd;
}
