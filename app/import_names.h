#pragma once
// Which files a name typed for an import may read. The sysop in local mode may
// read any file. A remote caller reads only what the menus would show him:
// files directly in the door's directory or the current conference's entry
// directory, but none of the host's files, no configuration of this program
// under any name, no file of another conference that has a password, none of
// this program's temporaries and no file with a second hard link.
#include <string>

// Returns true when import names are confined: every host type but local mode.
bool ImportNamesConfined();

// Returns true when the file name reads as a configuration of this program,
// its lines taken as the configuration reader takes them: line 3 a number (the
// host type), at least one of lines 5-9 a colour (a colour word or a lone
// colour sequence) and a first conference record whose entry prefix line is
// not blank; false for any other file and when it cannot be read.
bool ReadsAsConfiguration(const std::string& name);

// A file that a typed import name may be read from, held open from its check
// to its reading, so that a file put under the name in between is never read.
class ImportFile {
 public:
  ImportFile() = default;
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;
  ~ImportFile();

  // Finds typed (matched case-insensitively when not found exactly) and, confined,
  // checks the file itself; false when it names no readable regular file or
  // one a remote caller may not read.
  bool Open(const std::string& typed);
  // Returns the path found: with "..", links and case resolved when confined.
  const std::string& Path() const { return path_; }
  // Returns the name to read the file by: the held descriptor's name, which
  // always opens the file that was checked; the path where the system gives none.
  const std::string& ReadingName() const { return readingName_; }
  // Lets the file go.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
  std::string readingName_;
};

// Returns the path to read for the typed name as ImportFile::Path; empty when
// ImportFile::Open refuses it.
std::string ImportablePath(const std::string& typed);
