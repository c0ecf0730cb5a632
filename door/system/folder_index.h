#pragma once
// The folder indexes: while a scope is open, every name of a folder that is
// looked in is read once, under its case-folded form, and kept current by this
// run's own renames, new files and removals. Also how this layer splits and joins paths.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

// For the units of door/system:

// While one lives, lookups go to the disk as if no scope were open; the indexes stay for afterwards.
class FolderIndexPause {
 public:
  FolderIndexPause();
  FolderIndexPause(const FolderIndexPause&) = delete;
  FolderIndexPause& operator=(const FolderIndexPause&) = delete;
  ~FolderIndexPause();

 private:
  int scopes_;
};

// One name of a folder as its index keeps it.
struct ListedName {
  std::string name;
  unsigned char type;  // DT_REG, DT_DIR, ... as the folder listed it; DT_UNKNOWN when it did not say
};
// Every name of one folder, under its case-folded form.
struct FolderIndex {
  std::unordered_map<std::string, std::vector<ListedName>> names;
};

// Adds every name of directory to index, each under its case-folded form in
// listing order; false when it cannot be read.
bool ReadFolderIndex(const std::string& directory, FolderIndex& index);

// Returns true while a scope is open.
bool FolderIndexesKept();

// Finds the folder that a name gave when it does not stand under that name
// exactly; returns its path, empty when none matches.
using FolderSearch = std::string (*)(const std::string& folder);

// Returns the index of folder (as a name gave it), reading the folder when none
// is kept (through search when it cannot be read under that name), and sets
// found to the folder's path as found; null when no such folder can be read.
FolderIndex* IndexOf(const std::string& folder, std::string& found, FolderSearch search);

// Returns the index of the folder found at path, when one is kept; null otherwise.
FolderIndex* IndexAt(const std::string& path);

// Notes a name that this run made (or found made) in a kept index.
void NoteNamed(const std::string& path, unsigned char type);

// Notes a name that this run removed (or found gone) in a kept index.
void NoteGone(const std::string& path);

// Drops the index of path's folder: something changed there behind this run's back.
void ForgetFolderOf(const std::string& path);

// Calls back with the name and type (a DT_ value) of every entry of directory
// but "." and ".."; false when it cannot be read.
bool ReadDirectory(const std::string& directory, const std::function<void(const char* name, unsigned char type)>& each);

// Returns name in lower case, as the indexes keep it.
std::string Folded(std::string_view name);

// Returns the directory part of path, with its trailing "/", or empty.
std::string DirectoryOf(const std::string& path);

// Splits path into its folder ("" for the current one) and its last component.
std::pair<std::string, std::string> SplitFolder(const std::string& path);

// Returns path's folder joined with base as this layer writes paths.
std::string Joined(const std::string& folder, const std::string& base);
