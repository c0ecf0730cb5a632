#include "door/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 || stat(path.c_str(), &info) == 0;
}

// Returns the entry of directory whose name equals component ignoring case; empty when none.
std::string MatchInDirectory(const std::string& directory, const std::string& component) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, component.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Splits name at "/" into its components; a leading "/" stays with the first one.
std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    parts.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Returns the directory part of path, with its trailing "/", or empty.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string FindExisting(const std::string& name) {
  if (name.empty()) return {};
  if (PathExists(name)) return name;
  std::vector<std::string> parts = Components(name);
  std::string path;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string here = path;
    if (i > 0) here += '/';
    if (part.empty() || part == "." || part == "..") {
      path = here + part;
      continue;
    }
    if (PathExists(here + part)) {
      path = here + part;
      continue;
    }
    std::string match = MatchInDirectory(i == 0 ? std::string(".") : (path.empty() ? "/" : path), part);
    if (match.empty()) return {};
    path = here + match;
  }
  return path;
}

std::string PathForWriting(const std::string& name) {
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
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::vector<char> text(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t got = readlink(current.c_str(), text.data(), text.size());
    if (got <= 0 || static_cast<size_t>(got) >= text.size()) return current;
    std::string pointsTo(text.data(), static_cast<size_t>(got));
    current = pointsTo[0] == '/' ? pointsTo : DirectoryOf(current) + pointsTo;
  }
  return current;
}

bool FileExists(const std::string& name) {
  std::string path = FindExisting(name);
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool regular = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  close(fd);
  return regular;
}

void FileGetTime(const std::string& name, FileTime& time) {
  std::string path = FindExisting(name);
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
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
  std::string path = FindExisting(name);
  if (path.empty()) return;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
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
  futimens(fd, times);
  close(fd);
}

bool RemoveFile(const std::string& name) {
  std::string path = FindExisting(name);
  return !path.empty() && unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::string source = FindExisting(from);
  if (source.empty()) return false;
  return rename(source.c_str(), PathForWriting(to).c_str()) == 0;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  std::string source = FindExisting(from);
  if (source.empty()) {
    errno = ENOENT;
    return false;
  }
  if (!FindExisting(to).empty()) {
    errno = EEXIST;
    return false;
  }
  std::string target = PathForWriting(to);
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link refuses an existing name too.
  if (link(source.c_str(), target.c_str()) == 0) {
    unlink(source.c_str());
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return false;
  // Neither is to be had there: the name was free a moment ago, which on a single-user board is enough.
  return rename(source.c_str(), target.c_str()) == 0;
}

ReplacementFile::~ReplacementFile() { Abandon(); }

bool ReplacementFile::Open(const std::string& target) {
  Abandon();
  // Boards link their NEWS files into the host's folders: the link must stay a link.
  target_ = FollowLinks(PathForWriting(target));
  failed_ = false;
  size_ = 0;
  buffer_.clear();
  std::string pattern = DirectoryOf(target_) + ".noticor-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    failed_ = true;
    return false;
  }
  temporary_ = name.data();
  KeepOwnershipAndMode();
  buffer_.reserve(64 * 1024);
  return true;
}

void ReplacementFile::KeepOwnershipAndMode() {
  struct stat old;
  if (stat(target_.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
    // A new file: the usual permissions of one, not mkstemp's 0600.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return;
  }
  // The host may read the file as another user or group. Owner and group are
  // kept as far as this process may give them; set-id bits are not carried
  // over to new contents.
  if (fchown(fd_, old.st_uid, old.st_gid) != 0 && fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Not a member of that group: the file stays in ours.
  }
  fchmod(fd_, old.st_mode & 0777);
}

bool ReplacementFile::FlushBuffer() {
  size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    ssize_t written = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) failed_ = true;
    else done += static_cast<size_t>(written);
  }
  buffer_.clear();
  return !failed_;
}

bool ReplacementFile::Write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  size_ += static_cast<long long>(bytes.size());
  if (buffer_.size() + bytes.size() > 64 * 1024 && !FlushBuffer()) return false;
  if (bytes.size() >= 64 * 1024) {
    buffer_.assign(bytes.data(), bytes.size());
    return FlushBuffer();
  }
  buffer_.append(bytes.data(), bytes.size());
  return true;
}

bool ReplacementFile::WriteLine(std::string_view line) {
  return Write(line) && Write("\r\n");
}

bool ReplacementFile::Commit() {
  if (fd_ < 0) return false;
  bool good = FlushBuffer() && fdatasync(fd_) == 0;
  good = close(fd_) == 0 && good;
  fd_ = -1;
  if (good) good = rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!good) unlink(temporary_.c_str());
  temporary_.clear();
  return good;
}

void ReplacementFile::Abandon() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  buffer_.clear();
}
