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
#include <vector>

namespace {

long long fileChangesCounted = 0;
long long fileChangesBeforeStop = 0;

// Counts one change made on the disk (whatever its outcome) and returns
// result; ends the process as a kill would when the test's limit is reached.
template <typename Result>
Result Counted(Result result) {
  const int savedErrno = errno;
  if (++fileChangesCounted == fileChangesBeforeStop) raise(SIGKILL);
  errno = savedErrno;
  return result;
}

// The mark of this program's temporary files: the prefix, then mkostemp's six characters.
constexpr std::string_view kTemporaryPrefix = ".noticor-";
// A temporary file untouched this long belongs to a run that is gone: a live
// writer writes its temporaries completely within seconds.
constexpr time_t kLeftoverAge = 10 * 60;

bool PathExists(const char* path) {
  struct stat info;
  return lstat(path, &info) == 0 || stat(path, &info) == 0;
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

}  // namespace

int OpenRegularFile(const std::string& name, int access) {
  std::string path = FindExisting(name);
  if (path.empty()) return -1;
  // Looked at first so that no device is opened at all; checked again on the
  // open file, since the name may have changed in between.
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  int fd = open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string FindExisting(const std::string& name) {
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
  int fd = OpenRegularFile(name, O_RDONLY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void FileGetTime(const std::string& name, FileTime& time) {
  int fd = OpenRegularFile(name, O_RDONLY);
  struct stat info;
  bool found = fd >= 0 && fstat(fd, &info) == 0;
  if (fd >= 0) close(fd);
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
  int fd = OpenRegularFile(name, O_RDWR);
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
  Counted(futimens(fd, times));
  close(fd);
}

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
    Counted(unlinkat(dirfd(dir), entry->d_name, 0));
  }
  closedir(dir);
}

bool RemoveFile(const std::string& name) {
  std::string path = FindExisting(name);
  return !path.empty() && Counted(unlink(path.c_str())) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::string source = FindExisting(from);
  if (source.empty()) return false;
  return Counted(rename(source.c_str(), PathForWriting(to).c_str())) == 0;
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
  if (Counted(renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link refuses an existing name too.
  if (Counted(link(source.c_str(), target.c_str())) == 0) {
    Counted(unlink(source.c_str()));
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return false;
  // Neither is to be had there: the name was free a moment ago, which on a single-user board is enough.
  return Counted(rename(source.c_str(), target.c_str())) == 0;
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
  placement_ = Placement::None;
  buffer_.clear();
  // Only a file is replaced: a folder, device or pipe of that name is left alone.
  struct stat old;
  if (lstat(target_.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) return Fail(S_ISDIR(old.st_mode) ? EISDIR : EEXIST);
  const std::string folder = DirectoryOf(target_);
  // What a killed run left in this folder goes before this run adds its own.
  static std::set<std::string> sweptFolders;
  if (sweptFolders.insert(folder).second) RemoveLeftoverTemporaries(folder);
  std::string pattern = folder + std::string(kTemporaryPrefix) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = Counted(mkostemp(name.data(), O_CLOEXEC));
  if (fd_ < 0) return Fail(errno);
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
    ssize_t written = Counted(write(fd_, buffer_.data() + done, buffer_.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) Fail(errno);
    else if (written == 0) Fail(ENOSPC);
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

bool ReplacementFile::Finish() {
  if (fd_ < 0) return !failed_ && !temporary_.empty();
  if (FlushBuffer() && fdatasync(fd_) != 0) Fail(errno);
  if (close(fd_) != 0) Fail(errno);
  fd_ = -1;
  if (failed_) Abandon();
  return !failed_;
}

bool ReplacementFile::PutInPlace() {
  if (failed_ || temporary_.empty()) return false;
  struct stat old;
  const bool oldExists = lstat(target_.c_str(), &old) == 0;
  if (oldExists && !S_ISREG(old.st_mode)) return Fail(EEXIST);
  // Swapped, not renamed over: the old contents stay under the temporary name
  // until the replacement is settled, so that it can still be taken back.
  if (oldExists && Counted(renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE)) == 0) {
    placement_ = Placement::Exchanged;
    return true;
  }
  if (oldExists && errno != EINVAL && errno != ENOSYS) return Fail(errno);
  if (Counted(rename(temporary_.c_str(), target_.c_str())) != 0) return Fail(errno);
  // Over an old file without the swap, the old contents are gone for good.
  placement_ = oldExists ? Placement::Final : Placement::New;
  temporary_.clear();
  return true;
}

void ReplacementFile::Settle() {
  if (placement_ == Placement::Exchanged) Counted(unlink(temporary_.c_str()));
  temporary_.clear();
}

bool ReplacementFile::TakeBack() {
  bool undone = false;
  switch (placement_) {
    case Placement::Exchanged:
      undone = Counted(renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE)) == 0;
      break;
    case Placement::New:
      undone = Counted(unlink(target_.c_str())) == 0;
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
  const bool finished = first.Finish();
  if (!(second.Finish() && finished) || !first.PutInPlace()) {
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

void ReplacementFile::Abandon() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    Counted(unlink(temporary_.c_str()));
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
  const std::string path = FollowLinks(PathForWriting(name));
  if (path.empty()) return {};
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    free(real);
    return resolved;
  }
  std::string folder = DirectoryOf(path);
  const std::string base = path.substr(folder.size());
  if (base.empty() || base == "." || base == "..") return {};
  char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (!real) return {};
  std::string resolved = real;
  free(real);
  return resolved == "/" ? "/" + base : resolved + "/" + base;
}

int OpenLockFile(const std::string& name) {
  const std::string path = PathForWriting(name);
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = open(path.c_str(), O_RDWR | flags);
  if (fd < 0 && errno == ENOENT) {
    fd = Counted(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0666));
    if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), O_RDWR | flags);
  }
  // A folder we may not write in: a lock is held on a file opened for reading as well.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path.c_str(), O_RDONLY | flags);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}
