#include "door/system/dos_names.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "door/system/file_changes.h"
#include "door/system/folder_index.h"

namespace {

// One probe: a link counts as there, whether or not its end exists.
bool PathExists(const char* path) {
  struct stat info;
  return SystemCall(lstat(path, &info)) == 0;
}

// A folder's listing is trusted again only while the folder's times are the
// ones it had, and its time of change was older than this when it was listed.
constexpr std::chrono::seconds kSettledFor{2};

// The folders last listed for case-insensitive matches, each kept while it
// stands unchanged, so that a name looked for at every view (a display's
// graphics variant that a board does not have) costs a look at its folder,
// not a listing of its thousand entries.
struct ListedFolder {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{}, changed{};
  bool settled = false;  // its times were settled when it was listed
  FolderIndex index;
};

// How many folders are kept: a name's own folder and those above it; a new
// one takes the place of the one listed longest ago.
constexpr size_t kMostListedFolders = 8;

std::vector<std::pair<std::string, ListedFolder>> listedFolders;  // oldest first

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Returns the listing of directory, kept or made afresh; null when it cannot be read.
const ListedFolder* FolderListing(const std::string& directory) {
  struct stat info {};
  if (SystemCall(stat(directory.empty() ? "." : directory.c_str(), &info)) != 0 || !S_ISDIR(info.st_mode))
    return nullptr;
  const auto kept = std::find_if(listedFolders.begin(), listedFolders.end(),
                                 [&](const auto& listed) { return listed.first == directory; });
  if (kept != listedFolders.end() && kept->second.settled && kept->second.device == info.st_dev &&
      kept->second.inode == info.st_ino && SameTime(kept->second.modified, info.st_mtim) &&
      SameTime(kept->second.changed, info.st_ctim))
    return &kept->second;
  if (kept != listedFolders.end()) listedFolders.erase(kept);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  ListedFolder listed{info.st_dev, info.st_ino, info.st_mtim, info.st_ctim, false, {}};
  // A change in the same tick as the folder's time would not show on a file
  // system that keeps coarse times: only a time that has stood a while is trusted.
  listed.settled = now.tv_sec - info.st_mtim.tv_sec >= kSettledFor.count();
  if (!ReadFolderIndex(directory, listed.index)) return nullptr;
  if (listedFolders.size() >= kMostListedFolders) listedFolders.erase(listedFolders.begin());
  return &listedFolders.emplace_back(directory, std::move(listed)).second;
}

// Returns the entry of directory whose name equals component ignoring case; empty when none.
std::string MatchInDirectory(const std::string& directory, const std::string& component) {
  const ListedFolder* listing = FolderListing(directory);
  if (!listing) return {};
  // The first in listing order, as a search through the folder would find.
  const auto found = listing->index.names.find(Folded(component));
  return found == listing->index.names.end() || found->second.empty() ? std::string() : found->second.front().name;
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

// Returns what name means on the disk itself, each component that does not
// stand exactly matched case-insensitively; empty when nothing matches.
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

// Looks name up in its folder's index; false when no index can serve (no scope
// open, or a name this needs the search for). A name the index lacks is probed
// once under its exact name, so that one another process made is still found.
bool LocateIndexed(const std::string& name, Located& result) {
  if (!FolderIndexesKept()) return false;
  const auto [folder, base] = SplitFolder(name);
  if (base.empty() || base == "." || base == ".." || base.size() > NAME_MAX) return false;
  std::string found;
  FolderIndex* index = IndexOf(folder, found, FindBySearch);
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
  if (SystemCall(lstat(exact.c_str(), &info)) != 0) {
    result = {};
    return true;
  }
  const unsigned char type = S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
  NoteNamed(exact, type);
  result = {found == folder ? name : exact, type, false};
  return true;
}

// Returns the path for writing name when its folder's index can tell it
// without asking the disk, else empty.
std::string IndexedPathForWriting(const std::string& name) {
  if (!FolderIndexesKept()) return {};
  const auto [folder, base] = SplitFolder(name);
  if (base.empty() || base == "." || base == "..") return {};
  std::string found;
  FolderIndex* index = IndexOf(folder, found, FindBySearch);
  if (!index) return {};
  auto same = index->names.find(Folded(base));
  if (same == index->names.end() || same->second.empty()) return found == folder ? name : Joined(found, base);
  const ListedName* pick = &same->second.front();
  for (const ListedName& listed : same->second)
    if (listed.name == base) pick = &listed;
  return found == folder ? Joined(folder, pick->name) : Joined(found, pick->name);
}

}  // namespace

Located Locate(const std::string& name) {
  Located result;
  if (!LocateIndexed(name, result)) result.path = FindBySearch(name);
  return result;
}

std::string FindExisting(const std::string& name) {
  Located located;
  if (LocateIndexed(name, located)) return located.path;
  return FindBySearch(name);
}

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
    if (SystemCall(lstat(current.c_str(), &info)) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::vector<char> text(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t got = SystemCall(readlink(current.c_str(), text.data(), text.size()));
    if (got <= 0 || static_cast<size_t>(got) >= text.size()) return current;
    std::string pointsTo(text.data(), static_cast<size_t>(got));
    current = pointsTo[0] == '/' ? pointsTo : DirectoryOf(current) + pointsTo;
  }
  return current;
}

std::string ResolvedPath(const std::string& name) {
  std::string path;
  {
    // Never through the indexes: a name in some other folder is not worth reading that folder for.
    const FolderIndexPause pause;
    path = FollowLinks(PathForWriting(name));
  }
  if (path.empty()) return {};
  if (char* real = SystemCall(realpath(path.c_str(), nullptr))) {
    std::string resolved = real;
    free(real);
    return resolved;
  }
  std::string folder = DirectoryOf(path);
  const std::string base = path.substr(folder.size());
  if (base.empty() || base == "." || base == "..") return {};
  char* real = SystemCall(realpath(folder.empty() ? "." : folder.c_str(), nullptr));
  if (!real) return {};
  std::string resolved = real;
  free(real);
  return resolved == "/" ? "/" + base : resolved + "/" + base;
}

bool IndexHoldsMatch(const std::string& to) {
  if (!FolderIndexesKept()) return !FindExisting(to).empty();
  const auto [folder, base] = SplitFolder(to);
  std::string found;
  FolderIndex* index = base.empty() || base == "." || base == ".." ? nullptr : IndexOf(folder, found, FindBySearch);
  if (!index) return !FindExisting(to).empty();
  auto same = index->names.find(Folded(base));
  return same != index->names.end() && !same->second.empty();
}

void DosNamesReset() { listedFolders.clear(); }
