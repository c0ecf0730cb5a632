#include "app/import_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "app/configuration.h"
#include "app/news_state.h"
#include "door/host/host_files.h"
#include "door/host/host_state.h"
#include "door/host/host_types.h"
#include "door/system/dos_names.h"
#include "door/system/file_operations.h"
#include "door/system/text_reader.h"

namespace {

// How this program's temporary files begin (upper-cased): while a file is replaced one holds its old or new text.
constexpr std::string_view kTemporaryStart = ".NOTICOR-";

// The lines of a configuration that tell it from other text.
constexpr int kHostTypeLine = 3;
constexpr int kFirstColourLine = 5;
constexpr int kLastColourLine = 9;
constexpr int kFirstEntryPrefixLine = 13;  // line 2 of the first conference record
constexpr int kFirstRecordsLastLine = 15;  // its graphics NEWS line; the password may be left out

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

// Returns the real path of the folder that holds, or would hold, name.
std::string RealFolderOf(const std::string& name) { return Resolved(FindExisting(FolderOf(name))); }

// A file as the system knows it, whatever its names.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// Sets identity to that of the file name leads to (links followed); false when there is none.
bool IdentityOfName(const std::string& name, FileIdentity& identity) {
  struct stat info;
  if (name.empty() || stat(name.c_str(), &info) != 0) return false;
  identity = IdentityOf(info);
  return true;
}

// Returns the files a caller must never read: the configuration, the users file, the host's and lock files.
std::vector<std::string> ForbiddenFiles() {
  std::vector<std::string> names = {news.configurationName, hostState.usersFile};
  // Every host type's files, not only this host's: another node's copies are refused too.
  for (HostType type : kHostTypes) {
    const HostFileNames files = HostFileNamesOf(type);
    for (const char* name : {files.configFile, files.dropFile})
      if (name != nullptr) names.push_back(HostFilePath(hostState.lines, name));
  }
  for (const char* name : kGapNodeLockFiles) names.push_back(hostState.lockDirectory + "/" + name);
  return names;
}

// Returns true when path's last part names one of the host's files or the configuration in any case, or
// when file is one of them under another name.
bool IsHostFile(const std::string& path, const FileIdentity& file) {
  const std::string base = UpperCase(BaseName(path));
  for (const std::string& name : ForbiddenFiles()) {
    if (name.empty() || name.back() == '/') continue;
    if (UpperCase(BaseName(name)) == base) return true;
    FileIdentity forbidden;
    if (IdentityOfName(FindExisting(name), forbidden) && forbidden == file) return true;
  }
  return false;
}

bool IsTemporaryName(const std::string& path) { return UpperCase(BaseName(path)).starts_with(kTemporaryStart); }

// Returns true when resolved lies directly in the door's directory or the current conference's entry directory.
bool InAllowedFolder(const std::string& resolved) {
  const std::string folder = FolderOf(resolved);
  std::string prefixFolder = ".";
  if (news.settings.HasConference(news.currentConference))
    prefixFolder = FolderOf(news.settings.Conference(news.currentConference).entryPrefix);
  for (const std::string& allowed : {std::string("."), prefixFolder}) {
    const std::string real = Resolved(FindExisting(allowed));
    if (!real.empty() && real == folder) return true;
  }
  return false;
}

bool HasPassword(const ConferenceRecord& conference) { return !TrimBlanks(conference.password).empty(); }

// Returns true when base names, in any case, a file that the conference whose entries are stem + "." + NNN
// keeps beside them: an entry or header copy of any number in either style, its journal or its lock file.
bool IsConferenceFileName(const std::string& base, const std::string& stem) {
  const std::string name = UpperCase(base);
  const std::string start = UpperCase(stem);
  if (!name.starts_with(start)) return false;
  std::string_view rest = std::string_view(name).substr(start.size());
  if (rest == ".JNL" || rest == ".LCK") return true;
  if (rest.starts_with('G')) rest.remove_prefix(1);
  return rest.size() >= 2 && rest[0] == '.' && rest.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

// Where some conferences keep their files: the real folders of their entries with the stems in each, and
// their NEWS files as configured.
struct ConferenceFiles {
  std::map<std::string, std::vector<std::string>> stemsByFolder;
  std::vector<std::string> newsFiles;
};

ConferenceFiles FilesOf(const std::vector<const ConferenceRecord*>& conferences) {
  ConferenceFiles files;
  for (const ConferenceRecord* conference : conferences) {
    const std::string folder = RealFolderOf(conference->entryPrefix);
    if (!folder.empty()) files.stemsByFolder[folder].push_back(BaseName(conference->entryPrefix));
    for (const std::string* name : {&conference->plainNewsFile, &conference->graphicsNewsFile})
      if (!name->empty()) files.newsFiles.push_back(*name);
  }
  return files;
}

// Returns true when folder holds file under the name of one of the stems' files (a link there followed).
bool FolderHoldsUnderStem(const std::string& folder, const std::vector<std::string>& stems, const FileIdentity& file) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  bool held = false;
  while (const dirent* entry = held ? nullptr : readdir(listing)) {
    // The listing's inode number settles a plain file; only links and unknown types are looked up.
    const bool maybe = entry->d_ino == file.inode || (entry->d_type != DT_REG && entry->d_type != DT_DIR);
    bool named = false;
    for (size_t i = 0; maybe && !named && i < stems.size(); ++i) named = IsConferenceFileName(entry->d_name, stems[i]);
    struct stat info;
    held = named && fstatat(dirfd(listing), entry->d_name, &info, 0) == 0 && IdentityOf(info) == file;
  }
  closedir(listing);
  return held;
}

// Returns true when file, found at the real path path, is one of files: by its name where they are kept, or
// as the same file under another name.
bool IsAmong(const ConferenceFiles& files, const std::string& path, const FileIdentity& file) {
  const std::string folder = FolderOf(path);
  const std::string base = BaseName(path);
  for (const auto& [entryFolder, stems] : files.stemsByFolder) {
    if (entryFolder == folder)
      for (const std::string& stem : stems)
        if (IsConferenceFileName(base, stem)) return true;
    if (FolderHoldsUnderStem(entryFolder, stems, file)) return true;
  }
  for (const std::string& name : files.newsFiles) {
    if (UpperCase(BaseName(name)) == UpperCase(base) && RealFolderOf(name) == folder) return true;
    FileIdentity identity;
    if (IdentityOfName(FindExisting(name), identity) && identity == file) return true;
  }
  return false;
}

// Returns true when file (at the real path path) belongs to a conference with a password other than the
// current one, and neither to the current one nor to one without a password: those the caller reads through
// the menus anyway. A conference entered with its password earlier in the call counts as guarded: an import
// would show its text to the current conference's callers.
bool IsGuardedConferenceFile(const std::string& path, const FileIdentity& file) {
  std::vector<const ConferenceRecord*> guarded, open;
  for (int c = 1; c <= news.settings.ConferenceCount(); ++c) {
    const ConferenceRecord& conference = news.settings.Conference(c);
    (c != news.currentConference && HasPassword(conference) ? guarded : open).push_back(&conference);
  }
  return !guarded.empty() && IsAmong(FilesOf(guarded), path, file) && !IsAmong(FilesOf(open), path, file);
}

// Returns true when line, trimmed and upper-cased as the reader takes a colour, names a colour: a colour
// word, or a colour sequence standing alone (ANSI text is full of lines that only begin with one).
bool IsColourLine(const std::string& line) {
  const std::string value = UpperCase(TrimBlanks(line));
  bool valid = false;
  ColourCode(value, valid);
  if (!valid) return false;
  if (value[0] != '\x1b') return true;
  return value.size() >= 3 && value.back() == 'M' && value.find_first_not_of("0123456789;", 2) == value.size() - 1;
}

// Returns a name that opens the file held as fd whatever becomes of its path: the descriptor's own name;
// path where the system offers none.
std::string HeldName(int fd, const FileIdentity& file, const std::string& path) {
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  FileIdentity held;
  return IdentityOfName(name, held) && held == file ? name : path;
}

}  // namespace

bool ImportNamesConfined() { return hostState.lines.hostType != HostType::Local; }

bool ReadsAsConfiguration(const std::string& name) {
  TextLineReader file;
  if (!file.Open(name)) return false;
  std::string line;
  bool colour = false;
  for (int number = 1; number <= kFirstRecordsLastLine; ++number) {
    if (!file.ReadLine(line)) return false;
    if (number == kHostTypeLine) {
      const size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[first]))) return false;
    }
    if (number >= kFirstColourLine && number <= kLastColourLine) colour = colour || IsColourLine(line);
    if (number == kLastColourLine && !colour) return false;
    if (number == kFirstEntryPrefixLine && TrimBlanks(line).empty()) return false;
  }
  return true;
}

ImportFile::~ImportFile() { Close(); }

void ImportFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
  readingName_.clear();
}

bool ImportFile::Open(const std::string& typed) {
  Close();
  const std::string existing = FindExisting(typed);
  if (existing.empty()) return false;
  if (!ImportNamesConfined()) {
    if (!FileExists(existing)) return false;
    path_ = readingName_ = existing;
    return true;
  }
  // Every check below is made on the file opened here, which is the one then read.
  fd_ = OpenRegularFile(existing, O_RDONLY);
  struct stat info;
  if (fd_ < 0 || fstat(fd_, &info) != 0) {
    Close();
    return false;
  }
  const FileIdentity file = IdentityOf(info);
  const std::string resolved = Resolved(existing);
  FileIdentity atPath;
  // The path must lead to the file opened: the folder and name checks are made on it.
  bool refused = resolved.empty() || !IdentityOfName(resolved, atPath) || atPath != file || !InAllowedFolder(resolved);
  // The typed name's own last part counts too: a link named DOOR.SYS is refused like the file.
  refused = refused || IsHostFile(resolved, file) || IsHostFile(existing, file);
  refused = refused || IsTemporaryName(resolved) || IsTemporaryName(existing);
  // A second hard link can put any file under a harmless name in an allowed folder.
  refused = refused || info.st_nlink > 1 || IsGuardedConferenceFile(resolved, file);
  if (!refused) readingName_ = HeldName(fd_, file, resolved);
  if (refused || ReadsAsConfiguration(readingName_)) {
    Close();
    return false;
  }
  path_ = resolved;
  return true;
}

std::string ImportablePath(const std::string& typed) {
  ImportFile file;
  return file.Open(typed) ? file.Path() : std::string();
}
