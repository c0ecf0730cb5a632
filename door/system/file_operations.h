#pragma once
// Opening, probing, removing, renaming and syncing files by the names a board
// gives them, matched as DOS would (door/system/dos_names.h).
#include <string>

// Returns a descriptor of name (matched as FindExisting does) opened with
// access (O_RDONLY or O_RDWR); -1 when it is no regular file or cannot be
// opened, errno then ENOENT when nothing matches, EEXIST when something other
// than a file does, else the failing call's. Never blocks: a pipe, device,
// socket or folder is refused unopened.
int OpenRegularFile(const std::string& name, int access);

// Returns a read-only descriptor of name as OpenRegularFile does, except that
// the open file is not looked at again when the name was already known to be
// a regular file: the reader checks it with fstat before reading past its first block. -1 when refused.
int OpenListedFile(const std::string& name);

// Returns true when error, as a failed open of this unit leaves errno, means
// that no regular file stands under the name (nothing matches, or a folder,
// pipe or device does), false when one stands but could not be opened.
bool MeansNoFile(int error);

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

// For the units of door/system:

// Returns a descriptor of name as OpenRegularFile does, and sets path to the name that was opened.
int OpenRegularFileAt(const std::string& name, int access, std::string& path);

// Removes the name path as it stands, reporting the change; the call's result.
int RemoveExactName(const std::string& path);

// Renames from to to as they stand, replacing what stands there, reporting the change; the call's result.
int RenameExactName(const std::string& from, const std::string& to);

// Swaps the names first and second as they stand, reporting the change; the call's result.
int ExchangeExactNames(const std::string& first, const std::string& second);
