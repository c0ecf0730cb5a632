#pragma once
// Names matched as DOS would: a name that does not stand on the disk exactly
// is matched case-insensitively, component by component, through the folder
// indexes while a scope is open.
#include <dirent.h>

#include <cerrno>
#include <string>

#include "door/system/folder_index.h"

// Returns the path of the existing file or directory that name means: name
// itself when it exists, else the case-insensitive match of each path
// component; empty when nothing matches.
std::string FindExisting(const std::string& name);

// Returns the path at which name is to be created or replaced: the existing
// match when there is one, else name with its directory matched case-insensitively.
std::string PathForWriting(const std::string& name);

// Returns the path that a chain of symbolic links starting at path ends at
// (path itself when it is no link); the end need not exist. Relative links
// are taken from the folder of the link. Gives up after 40 links, returning the last.
std::string FollowLinks(const std::string& path);

// Returns the absolute path, without links, at which name's file stands or
// would be written (links at its end followed, components matched as
// FindExisting does); empty when its folder does not exist.
std::string ResolvedPath(const std::string& name);

// For the units of door/system:

// What the index says of a name: its path (empty when none), its type and whether the index gave it.
struct Located {
  std::string path;
  unsigned char type = DT_UNKNOWN;
  bool listed = false;
};

// Returns what name means, as FindExisting does, with the index's word on its type.
Located Locate(const std::string& name);

// Returns true when a name that to matches ignoring case stands in to's folder
// (the index's word while one is kept); the exact name itself is left to the rename to refuse.
bool IndexHoldsMatch(const std::string& to);

// Runs operation on the path that name means; when a name the index gave has
// gone meanwhile, reads the folder again and tries once more. Returns the
// operation's result (failing with ENOENT when nothing matches).
template <typename Operation>
int OnLocated(const std::string& name, Operation operation) {
  for (int attempt = 0;; ++attempt) {
    const Located located = Locate(name);
    if (located.path.empty()) {
      errno = ENOENT;
      return -1;
    }
    const int result = operation(located);
    if (result >= 0 || errno != ENOENT || !located.listed || attempt > 0) return result;
    const int error = errno;
    ForgetFolderOf(located.path);
    errno = error;
  }
}

// Forgets the folder listing kept for case-insensitive matches.
void DosNamesReset();
