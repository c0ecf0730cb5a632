#include "door/system/replacement_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "door/system/dos_names.h"
#include "door/system/file_changes.h"
#include "door/system/file_operations.h"
#include "door/system/folder_index.h"
#include "door/system/temporaries.h"

namespace {

using Kind = FileChange::Kind;

// What a replacement gathers before it writes: a NEWS file of a full
// conference goes out in a few calls.
constexpr size_t kBufferSize = 256 * 1024;

}  // namespace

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
  if (SystemCall(lstat(target_.c_str(), &old)) == 0 && !S_ISREG(old.st_mode))
    return Fail(S_ISDIR(old.st_mode) ? EISDIR : EEXIST);
  const std::string folder = DirectoryOf(target_);
  // What a killed run left in this folder goes before this run adds its own.
  RemoveLeftoversOnce(folder);
  std::string pattern = folder + std::string(kTemporaryPrefix) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = Reported(SystemCall(mkostemp(name.data(), O_CLOEXEC)),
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
  if (SystemCall(stat(target_.c_str(), &old)) != 0 || !S_ISREG(old.st_mode)) {
    // A new file: the usual permissions of one, not mkstemp's 0600.
    mode_t mask = umask(0);
    umask(mask);
    SystemCall(fchmod(fd_, 0666 & ~mask));
    return;
  }
  // The host may read the file as another user or group. Owner and group are
  // kept as far as this process may give them; set-id bits are not carried
  // over to new contents.
  if (SystemCall(fchown(fd_, old.st_uid, old.st_gid)) != 0 &&
      SystemCall(fchown(fd_, static_cast<uid_t>(-1), old.st_gid)) != 0) {
    // Not a member of that group: the file stays in ours.
  }
  SystemCall(fchmod(fd_, old.st_mode & 0777));
}

bool ReplacementFile::FlushBuffer() {
  size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    const ssize_t written = SystemCall(write(fd_, buffer_.data() + done, buffer_.size() - done));
    ReportFileChange({.kind = Kind::Write,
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

bool ReplacementFile::WriteLine(std::string_view line) { return Write(line) && Write("\r\n"); }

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
    if (file->fd_ >= 0 && !file->failed_) SystemCall(sync_file_range(file->fd_, 0, 0, SYNC_FILE_RANGE_WRITE));
  bool all = true;
  for (ReplacementFile* file : files) {
    if (file->fd_ < 0) {
      all = all && !file->failed_ && !file->temporary_.empty();
      continue;
    }
    if (!file->failed_ && Reported(SystemCall(fdatasync(file->fd_)),
                                   [&] { return FileChange{.kind = Kind::SyncData, .path = file->temporary_}; }) != 0)
      file->Fail(errno);
    if (SystemCall(close(file->fd_)) != 0) file->Fail(errno);
    file->fd_ = -1;
    // A failed one keeps its temporary name until it is dropped: removing it
    // here would change the folder's index, which belongs to the run's thread.
    all = all && !file->failed_;
  }
  return all;
}

bool ReplacementFile::PutInPlace() {
  if (failed_ || temporary_.empty()) return false;
  struct stat old;
  const bool oldExists = SystemCall(lstat(target_.c_str(), &old)) == 0;
  if (oldExists && !S_ISREG(old.st_mode)) return Fail(EEXIST);
  // Swapped, not renamed over: the old contents stay under the temporary name
  // until the replacement is settled, so that it can still be taken back.
  if (oldExists && ExchangeExactNames(temporary_, target_) == 0) {
    placement_ = Placement::Exchanged;
    NoteNamed(target_, DT_REG);
    return true;
  }
  if (oldExists && errno != EINVAL && errno != ENOSYS) return Fail(errno);
  if (RenameExactName(temporary_, target_) != 0) return Fail(errno);
  NoteGone(temporary_);
  NoteNamed(target_, DT_REG);
  // Over an old file without the swap, the old contents are gone for good.
  placement_ = oldExists ? Placement::Final : Placement::New;
  temporary_.clear();
  return true;
}

void ReplacementFile::Settle() {
  if (placement_ == Placement::Exchanged && RemoveExactName(temporary_) == 0) NoteGone(temporary_);
  temporary_.clear();
}

bool ReplacementFile::TakeBack() {
  bool undone = false;
  switch (placement_) {
    case Placement::Exchanged:
      undone = ExchangeExactNames(temporary_, target_) == 0;
      break;
    case Placement::New:
      undone = RemoveExactName(target_) == 0;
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
    SystemCall(close(fd_));
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    if (RemoveExactName(temporary_) == 0) NoteGone(temporary_);
    temporary_.clear();
  }
  buffer_.clear();
}
