/*
 * Keeps case-folded listings of folders in two maps: folderFound leads from a folder as named to
 * its path on disk, and folderIndexes from that path to the names there. IndexOf fills both
 * through ReadDirectory; NoteNamed and NoteGone then edit a kept listing and do nothing for a
 * folder without one. ForgetFolderOf drops a listing, so the next IndexOf reads the disk again.
 * The maps are plain globals without a lock, so calls must not overlap across threads.
 */
#include "door/system/folder_index.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "door/system/file_changes.h"

namespace {

// The folder indexes of the open scopes.
int folderIndexScopes = 0;
// By the folder's path as found on disk.
std::unordered_map<std::string, FolderIndex> folderIndexes;
// The folder as a name gave it, to its path as found (the same when it matched exactly).
std::unordered_map<std::string, std::string> folderFound;

}  // namespace

FolderIndexScope::FolderIndexScope() { ++folderIndexScopes; }

FolderIndexScope::~FolderIndexScope() {
  if (--folderIndexScopes > 0) return;
  folderIndexes.clear();
  folderFound.clear();
}

// Setting the count to 0 makes FolderIndexesKept false while both maps stay filled; the destructor
// puts the saved count back.
FolderIndexPause::FolderIndexPause() : scopes_(std::exchange(folderIndexScopes, 0)) {}

FolderIndexPause::~FolderIndexPause() { folderIndexScopes = scopes_; }

bool FolderIndexesKept() { return folderIndexScopes > 0; }

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  // The root keeps its slash: "/a" gives "/" and "a", while "x/a" gives "x" and "a"; Joined turns
  // both back into the same path.
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

std::string Joined(const std::string& folder, const std::string& base) {
  if (folder.empty()) return base;
  return folder.back() == '/' ? folder + base : folder + "/" + base;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

FolderIndex* IndexAt(const std::string& path) {
  auto found = folderIndexes.find(path);
  return found == folderIndexes.end() ? nullptr : &found->second;
}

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
  // Names that differ only in case share one key: "News" and "NEWS" are two entries under "news".
  same.push_back({base, type});
}

void NoteGone(const std::string& path) {
  const auto split = SplitFolder(path);
  const std::string& folder = split.first;
  const std::string& base = split.second;
  FolderIndex* index = IndexAt(folder);
  if (!index) return;
  auto same = index->names.find(Folded(base));
  if (same == index->names.end()) return;
  std::erase_if(same->second, [&](const ListedName& listed) { return listed.name == base; });
  // No key is left with an empty list, so a key that is found has at least one name.
  if (same->second.empty()) index->names.erase(same);
}

void ForgetFolderOf(const std::string& path) {
  const std::string folder = SplitFolder(path).first;
  folderIndexes.erase(folder);
  // Several spellings may have led to this folder, so the aliases are searched by value.
  std::erase_if(folderFound, [&](const auto& alias) { return alias.second == folder; });
}

// One large buffer: a folder of a thousand entries costs two or three calls.
bool ReadDirectory(const std::string& directory,
                   const std::function<void(const char* name, unsigned char type)>& each) {
  const int fd = SystemCall(open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0) return false;
  // Static, so shared by all calls: the callback must not read a directory itself, and the name it
  // gets is valid only during that callback.
  static std::vector<char> buffer(128 * 1024);
  bool read = true;
  for (;;) {
    const long got = SystemCall(syscall(SYS_getdents64, fd, buffer.data(), buffer.size()));
    if (got <= 0) {
      // 0 is the end of the listing, a negative value an error; entries already handed to the
      // callback are not taken back.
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
  SystemCall(close(fd));
  return read;
}

bool ReadFolderIndex(const std::string& directory, FolderIndex& index) {
  return ReadDirectory(directory, [&](const char* name, unsigned char type) {
    index.names[Folded(name)].push_back({name, type});
  });
}

FolderIndex* IndexOf(const std::string& folder, std::string& found, FolderSearch search) {
  auto alias = folderFound.find(folder);
  if (alias != folderFound.end()) {
    found = alias->second;
    if (FolderIndex* index = IndexAt(found)) return index;
  }
  FolderIndex index;
  found = folder;
  if (!ReadFolderIndex(folder, index)) {
    found = folder.empty() ? std::string() : search(folder);
    if (found.empty() || found == folder || !ReadFolderIndex(found, index)) return nullptr;
  }
  folderFound[folder] = found;
  // Growth of an unordered_map does not move its elements, so this pointer holds until
  // ForgetFolderOf or the end of the last scope erases the entry.
  return &(folderIndexes[found] = std::move(index));
}
