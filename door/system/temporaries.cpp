#include "door/system/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <set>
#include <vector>

#include "door/system/file_changes.h"
#include "door/system/file_operations.h"
#include "door/system/folder_index.h"

namespace {

using Kind = FileChange::Kind;

// A temporary file untouched this long belongs to a run that is gone: a live
// writer writes its temporaries completely within seconds.
constexpr time_t kLeftoverAge = 10 * 60;

// The folders this run has swept of leftovers, each with its trailing "/".
std::set<std::string> sweptFolders;

// Returns true when name is one of this program's temporary file names.
bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + 6 || !name.starts_with(kTemporaryPrefix)) return false;
  for (char c : name.substr(kTemporaryPrefix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Removes the leftover temporary file at path (lstat-checked: a link is never followed).
void RemoveIfLeftover(const std::string& path, time_t now) {
  struct stat info;
  if (SystemCall(lstat(path.c_str(), &info)) != 0 || !S_ISREG(info.st_mode)) return;
  if (now - info.st_mtim.tv_sec < kLeftoverAge) return;
  if (RemoveExactName(path) == 0) NoteGone(path);
}

// Removes the leftovers of folder (with its trailing "/", or empty), from its index when one is kept.
void SweepFolder(const std::string& folder) {
  const std::string key = folder.empty()       ? std::string()
                          : folder.size() == 1 ? folder
                                               : folder.substr(0, folder.size() - 1);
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
    const int removed = Reported(SystemCall(unlinkat(dirfd(dir), entry->d_name, 0)),
                                 [&] { return FileChange{.kind = Kind::Remove, .path = path}; });
    if (removed == 0) NoteGone(path);
  }
  closedir(dir);
}

void RemoveLeftoversOnce(const std::string& folder) {
  if (sweptFolders.insert(folder).second) SweepFolder(folder);
}

void TemporariesReset() { sweptFolders.clear(); }
