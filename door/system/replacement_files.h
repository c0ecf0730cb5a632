#pragma once
// Crash-safe replacement of files: each new version written beside the old one
// and renamed over it only when complete, alone or two together.
#include <span>
#include <string>
#include <string_view>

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
  // failed. Commit and CommitBoth then find them finished (and drop a failed
  // one). Touches nothing but the files' own descriptors: files that no other
  // thread uses meanwhile may be finished on a thread of their own.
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
