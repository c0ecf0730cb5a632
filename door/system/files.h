#pragma once
// The disk as the program sees it: names matched as DOS would, file tests and
// file times at two-second resolution, and crash-safe replacement of files.
#include <span>
#include <string>
#include <string_view>

// While one lives, names are looked up in a case-folded index of each folder,
// read from the disk once and kept current by this run's own renames, new
// files and removals; a name missing from it is still probed once exactly, and
// an operation failing on a name it gave reads the folder again. Scopes nest;
// the indexes go when the last one ends. For work under a conference's lock.
class FolderIndexScope {
 public:
  FolderIndexScope();
  FolderIndexScope(const FolderIndexScope&) = delete;
  FolderIndexScope& operator=(const FolderIndexScope&) = delete;
  ~FolderIndexScope();
};

// Returns the path of the existing file or directory that name means: name
// itself when it exists, else the case-insensitive match of each path
// component; empty when nothing matches.
std::string FindExisting(const std::string& name);

// Returns the path at which name is to be created or replaced: the existing
// match when there is one, else name with its directory matched case-insensitively.
std::string PathForWriting(const std::string& name);

// Returns a read-only descriptor of name as OpenRegularFile does, except that
// the open file is not looked at again when the name was already known to be
// a regular file: the reader checks it with fstat before reading past its first block. -1 when refused.
int OpenListedFile(const std::string& name);

// Returns true when error, as a failed open of this unit leaves errno, means
// that no regular file stands under the name (nothing matches, or a folder,
// pipe or device does), false when one stands but could not be opened.
bool MeansNoFile(int error);

// Returns the path that a chain of symbolic links starting at path ends at
// (path itself when it is no link); the end need not exist. Relative links
// are taken from the folder of the link. Gives up after 40 links, returning the last.
std::string FollowLinks(const std::string& path);

// Returns a descriptor of name (matched as FindExisting does) opened with
// access (O_RDONLY or O_RDWR); -1 when it is no regular file or cannot be
// opened, errno then ENOENT when nothing matches, EEXIST when something other
// than a file does, else the failing call's. Never blocks: a pipe, device,
// socket or folder is refused unopened.
int OpenRegularFile(const std::string& name, int access);

// Returns the absolute path, without links, at which name's file stands or
// would be written (links at its end followed, components matched as
// FindExisting does); empty when its folder does not exist.
std::string ResolvedPath(const std::string& name);

// Returns a descriptor of the lock file name for flock, creating an empty one
// when there is none (opened for reading only where the folder cannot be
// written); -1, with errno set, when it cannot be had or is no regular file:
// for a missing one that could not be created, the creation's errno. A link
// is never followed.
int OpenLockFile(const std::string& name);

// Returns true when name is a regular file that can be opened for reading (closed again at once).
bool FileExists(const std::string& name);

// What stands under a name that is to be read.
enum class FileFound { Readable, Missing, Unreadable };

// Returns whether name is a regular file that can be opened for reading
// (closed again at once), none at all (MeansNoFile), or one that cannot be
// opened; error is set to the errno of the failure, 0 when there was none.
FileFound ProbeFile(const std::string& name, int& error);

// A file's last-write date and time; year -1 when no file was found.
struct FileTime {
  int year = -1, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Sets time to name's last-write date and time (seconds even, years 1980-2107);
// when no regular file of that name can be opened sets only year to -1, leaving the rest unchanged.
void FileGetTime(const std::string& name, FileTime& time);

// Sets name's last-write date and time (a year of 0 means 1980, an odd second
// drops to the even one below); does nothing when name cannot be opened for reading and writing.
void FileSetTime(const std::string& name, int year, int month, int day, int hour, int minute, int second);

// Removes the temporary files that a run which is gone left in folder (empty:
// the current one): this program's name pattern, untouched for ten minutes.
void RemoveLeftoverTemporaries(const std::string& folder);

// Removes name itself (a link, not its end); returns false when it could not be removed.
bool RemoveFile(const std::string& name);

// Renames from to to (a link as the link), replacing to; returns false when nothing was renamed.
bool RenameFile(const std::string& from, const std::string& to);

// Renames from to to only when no file of that name (in any case) exists;
// returns false, with errno set, when nothing was renamed.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

// Makes what was created, renamed or removed in folder (empty: the current
// one) durable, so that a power loss from now on keeps it; false, with errno
// set, when the folder cannot be synced.
bool SyncFolder(const std::string& folder);

// Syncs, as SyncFolder does, the folder in which name stands or would be written.
bool SyncFolderOf(const std::string& name);

// Returns the size in bytes of the regular file that name means (a link is
// not followed); -1 when there is none.
long long FileSize(const std::string& name);

// What became of CommitClaim.
enum class ClaimOutcome { Claimed, Taken, Failed };

// A new version of a file, written beside it under a temporary name and
// renamed over it only when complete: a failed write leaves the old file as it was.
// A target that is a symbolic link is replaced where the link points, so the
// link stays; the new file takes the old one's permission bits, group and
// (where allowed) owner. The first replacement in a folder during a run
// removes the temporaries that earlier runs left there.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // Starts the replacement of target; false when the temporary file cannot be
  // created or target is something other than a file.
  bool Open(const std::string& target);
  // Appends bytes; false once any write has failed.
  bool Write(std::string_view bytes);
  // Appends line followed by CR LF; false once any write has failed.
  bool WriteLine(std::string_view line);
  // Returns the number of bytes written so far.
  long long Size() const { return size_; }
  // Writes out, syncs and closes the temporary file; false (and dropped) on any failure.
  bool Finish();
  // Finishes and renames over the target; false (target untouched) on any failure.
  bool Commit();
  // Writes out all files, syncs them in one go and closes them; false when any
  // failed (that one dropped). Commit and CommitBoth then find them finished.
  static bool FinishTogether(std::span<ReplacementFile* const> files);
  // Drops the temporary file; the target stays as it was.
  void Abandon();
  // Returns the path that the replacement will take: the link's end for a link.
  const std::string& Target() const { return target_; }
  // Returns the errno of the first failure, 0 while there was none.
  int Error() const { return error_; }

 private:
  friend bool CommitBoth(ReplacementFile& first, ReplacementFile& second);
  friend ClaimOutcome CommitClaim(ReplacementFile& claim, ReplacementFile& companion);
  // How the finished file took the target's place, so that it can be taken back.
  enum class Placement { None, Exchanged, New, Final };

  // Records error as the failure (the first one counts); returns false.
  bool Fail(int error);
  bool FlushBuffer();
  // Gives the temporary file the target's permission bits, group and owner, or a new file's permissions.
  void KeepOwnershipAndMode();
  // Puts the finished file at the target, keeping the old contents aside where
  // the file system can swap names; false on failure.
  bool PutInPlace();
  // Drops the old contents kept aside: the replacement stands.
  void Settle();
  // Puts the old contents back after PutInPlace; false when that is not possible.
  bool TakeBack();

  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  long long size_ = 0;
  long long flushed_ = 0;  // of size_, what has gone to the file
  Placement placement_ = Placement::None;
  std::string target_;
  std::string temporary_;
  std::string buffer_;
};

// Replaces the targets of two open replacements together: both are finished
// first, then put in place; when the second cannot be, the first is taken
// back. Returns false when either did not take its place; Error() of each
// tells which failed (the first's too when it could not be taken back).
bool CommitBoth(ReplacementFile& first, ReplacementFile& second);

// Commits claim as a new file whose name no other file may have, with a
// companion that only counts once the claim stands (as an entry's graphics
// copy counts only beside its plain copy): both are finished; the companion
// is put in place as Commit does and made durable; then the claim takes its
// name only if no file of that name (in any case) stands, and that is made
// durable before this returns. Taken when the name was taken, Failed (Error()
// of each tells) when anything else failed; either way the claim is not in
// place and the companion's target is as it was.
ClaimOutcome CommitClaim(ReplacementFile& claim, ReplacementFile& companion);

// Ends the process as a kill would, at once and without cleaning up, right
// after the given number of changes to the disk from now (creating, writing,
// renaming, removing a file, setting its time); 0 never. For tests only.
void StopAfterFileChanges(long long changes);

// Returns the changes to the disk made since StopAfterFileChanges was last called.
long long FileChangesCounted();

// Returns the calls to the system that this unit and the text reader have made in this process.
long long SystemCallsMade();

// Counts one call to the system made by the text reader.
void NoteSystemCall();

// Counts calls that a worker process of this run made for it.
void NoteSystemCallsOfWorker(long long calls);
