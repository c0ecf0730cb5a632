#pragma once
// The one scratch file of a fuzz target's process, rewritten for every input.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Returns the scratch file's path (in memory where the machine has it: the disk
// would be most of the work), removed again when the process ends.
inline const std::string& ScratchFile() {
  static const std::string path = [] {
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/noticor-fuzz-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) abort();
    close(fd);
    return pattern;
  }();
  static const bool removedAtExit = std::atexit([] { unlink(ScratchFile().c_str()); }) == 0;
  (void)removedAtExit;
  return path;
}

// Makes bytes the whole content of the scratch file.
inline void WriteScratchFile(const std::string& bytes) {
  int fd = open(ScratchFile().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) abort();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) abort();
    done += static_cast<size_t>(written);
  }
  close(fd);
}
