#include "door/system/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "door/system/dos_names.h"
#include "door/system/file_changes.h"

namespace {

using Kind = FileChange::Kind;

// Opens the regular file that name means, never a device, pipe or folder;
// confirm looks at the open file as well, for a name that may have changed in
// between. Sets path, when given, to the name that was opened.
int OpenFound(const std::string& name, int access, bool confirm, std::string* path = nullptr) {
  return OnLocated(name, [&](const Located& located) {
    if (path) *path = located.path;
    struct stat info;
    // Looked at before the open so that no device is opened at all.
    if (located.type != DT_REG) {
      if (SystemCall(stat(located.path.c_str(), &info)) != 0) return -1;
      if (!S_ISREG(info.st_mode)) {
        errno = EEXIST;
        return -1;
      }
    }
    // Never blocks on the open: a pipe or device that took the name meanwhile is refused after it.
    const int fd = SystemCall(open(located.path.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd < 0 || !confirm) return fd;
    // Blocking again for callers that hand the descriptor on; none of the other status flags was set.
    int error = SystemCall(fstat(fd, &info)) != 0 ? errno : !S_ISREG(info.st_mode) ? EEXIST : 0;
    if (error == 0 && SystemCall(fcntl(fd, F_SETFL, 0)) != 0) error = errno;
    if (error == 0) return fd;
    SystemCall(close(fd));
    errno = error;
    return -1;
  });
}

}  // namespace

int RemoveExactName(const std::string& path) {
  return Reported(SystemCall(unlink(path.c_str())), [&] { return FileChange{.kind = Kind::Remove, .path = path}; });
}

int RenameExactName(const std::string& from, const std::string& to) {
  return Reported(SystemCall(rename(from.c_str(), to.c_str())),
                  [&] { return FileChange{.kind = Kind::Rename, .path = from, .other = to}; });
}

int ExchangeExactNames(const std::string& first, const std::string& second) {
  return Reported(SystemCall(renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE)),
                  [&] { return FileChange{.kind = Kind::Exchange, .path = first, .other = second}; });
}

int OpenRegularFile(const std::string& name, int access) {
  const int fd = OpenFound(name, access, true);
  return fd < 0 ? -1 : fd;
}

int OpenListedFile(const std::string& name) {
  const int fd = OpenFound(name, O_RDONLY, false);
  return fd < 0 ? -1 : fd;
}

int OpenRegularFileAt(const std::string& name, int access, std::string& path) {
  return OpenFound(name, access, true, &path);
}

bool MeansNoFile(int error) {
  return error == ENOENT || error == ENOTDIR || error == EEXIST || error == ELOOP || error == ENAMETOOLONG;
}

FileFound ProbeFile(const std::string& name, int& error) {
  const int fd = OpenRegularFile(name, O_RDONLY);
  if (fd >= 0) {
    SystemCall(close(fd));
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

bool RemoveFile(const std::string& name) {
  return OnLocated(name, [](const Located& located) {
           const int result = RemoveExactName(located.path);
           if (result == 0 || errno == ENOENT) NoteGone(located.path);
           return result;
         }) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return OnLocated(from, [&](const Located& located) {
           const std::string target = PathForWriting(to);
           const int result = RenameExactName(located.path, target);
           if (result == 0) {
             NoteGone(located.path);
             NoteNamed(target, located.type);
           } else if (errno == ENOENT) {
             NoteGone(located.path);
           }
           return result;
         }) == 0;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  int error = 0;
  const int result = OnLocated(from, [&](const Located& located) {
    const std::string& source = located.path;
    if (IndexHoldsMatch(to)) {
      errno = EEXIST;
      return -1;
    }
    const std::string target = PathForWriting(to);
    int done = Reported(SystemCall(renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)),
                        [&] { return FileChange{.kind = Kind::Rename, .path = source, .other = target}; });
    if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link refuses an existing name too.
      done = Reported(SystemCall(link(source.c_str(), target.c_str())),
                      [&] { return FileChange{.kind = Kind::Link, .path = source, .other = target}; });
      if (done == 0) RemoveExactName(source);
      // Neither is to be had there: the name was free a moment ago, which on a single-user board is enough.
      else if (errno == EPERM || errno == EOPNOTSUPP) done = RenameExactName(source, target);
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

bool SyncFolder(const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  const int fd = SystemCall(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0 && (errno == EACCES || errno == EPERM)) {
    // A folder this run may write but not read cannot be opened to sync it:
    // syncing every file system makes its names durable all the same.
    sync();
    ReportFileChange(FileChange{.kind = Kind::SyncFolder, .path = path, .done = true});
    return true;
  }
  if (fd < 0) return false;
  int result = Reported(SystemCall(fsync(fd)), [&] { return FileChange{.kind = Kind::SyncFolder, .path = path}; });
  // A file system that keeps no folder on a disk of its own has nothing to make durable.
  if (result != 0 && errno == EINVAL) result = 0;
  const int error = errno;
  SystemCall(close(fd));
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
  if (path.empty() || SystemCall(lstat(path.c_str(), &info)) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

int OpenLockFile(const std::string& name) {
  const std::string path = PathForWriting(name);
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = SystemCall(open(path.c_str(), O_RDWR | flags));
  if (fd < 0 && errno == ENOENT) {
    fd = Reported(SystemCall(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0666)),
                  [&] { return FileChange{.kind = Kind::Create, .path = path}; });
    if (fd < 0 && errno == EEXIST) fd = SystemCall(open(path.c_str(), O_RDWR | flags));
  }
  // A folder we may not write in: a lock is held on a file opened for reading as well.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    const int refused = errno;
    fd = SystemCall(open(path.c_str(), O_RDONLY | flags));
    // No lock file to read either: what refused to create it is the cause.
    if (fd < 0 && errno == ENOENT) errno = refused;
  }
  if (fd < 0) return -1;
  struct stat info;
  if (SystemCall(fstat(fd, &info)) != 0 || !S_ISREG(info.st_mode)) {
    SystemCall(close(fd));
    errno = EEXIST;
    return -1;
  }
  return fd;
}
