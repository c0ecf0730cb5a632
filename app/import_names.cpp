#include "app/import_names.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "app/configuration.h"
#include "app/news_state.h"
#include "door/host/host_types.h"
#include "door/session/door_state.h"
#include "door/system/files.h"

namespace {

// Host files that never come from the host directory alone: another node's copies are refused too.
const char* const kLockFiles[] = {"DUMMYLOK.DAT", "DUMMY.LOK"};
constexpr HostType kHostTypes[] = {HostType::Gap, HostType::Pcboard, HostType::Local, HostType::Door32};

// Returns the absolute path of name with every link, "." and ".." resolved; empty when it does not exist.
std::string Resolved(const std::string& name) {
  if (name.empty()) return {};
  char path[PATH_MAX];
  return realpath(name.c_str(), path) != nullptr ? std::string(path) : std::string();
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns the files a caller must never read: the configuration, the users file, the host's and lock files.
std::vector<std::string> ForbiddenFiles() {
  std::vector<std::string> names = {news.configurationName, door.usersFile};
  for (HostType type : kHostTypes) {
    const HostFiles& files = HostFilesOf(type);
    for (const char* name : {files.configFile, files.dropFile})
      if (name != nullptr) names.push_back(door.host.hostDirectory + "/" + name);
  }
  for (const char* name : kLockFiles) names.push_back(door.lockDirectory + "/" + name);
  return names;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Returns true when resolved (an existing file's real path) is one of the host's files or the configuration:
// the same file under any name, or a file of the same name in any case.
bool IsForbidden(const std::string& resolved) {
  struct stat file;
  if (stat(resolved.c_str(), &file) != 0) return true;
  const std::string base = UpperCase(BaseName(resolved));
  for (const std::string& name : ForbiddenFiles()) {
    if (name.empty() || name.back() == '/') continue;
    if (UpperCase(BaseName(name)) == base) return true;
    const std::string existing = FindExisting(name);
    struct stat forbidden;
    if (!existing.empty() && stat(existing.c_str(), &forbidden) == 0 && SameFile(file, forbidden)) return true;
  }
  return false;
}

// Returns true when resolved lies directly in the door's directory or the current conference's entry directory.
bool InAllowedFolder(const std::string& resolved) {
  const std::string folder = FolderOf(resolved);
  std::string prefixFolder = ".";
  if (news.currentConference >= 1 && news.currentConference <= news.settings.conferenceCount)
    prefixFolder = FolderOf(news.settings.conferences[news.currentConference].entryPrefix);
  for (const std::string& allowed : {std::string("."), prefixFolder}) {
    const std::string real = Resolved(FindExisting(allowed));
    if (!real.empty() && real == folder) return true;
  }
  return false;
}

}  // namespace

bool ImportNamesConfined() { return door.host.hostType != HostType::Local; }

std::string ImportablePath(const std::string& typed) {
  const std::string existing = FindExisting(typed);
  if (existing.empty() || !FileExists(existing)) return {};
  if (!ImportNamesConfined()) return existing;
  const std::string resolved = Resolved(existing);
  if (resolved.empty() || !InAllowedFolder(resolved)) return {};
  // The typed name's own last part counts too: a link named DOOR.SYS is refused like the file.
  if (IsForbidden(resolved) || IsForbidden(existing)) return {};
  return resolved;
}
