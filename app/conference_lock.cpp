#include "app/conference_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/configuration.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "door/session/door_exit.h"
#include "door/system/file_operations.h"

namespace {

// Polls this often while another run holds the lock.
constexpr int kRetryMillis = 100;

// A lock this run holds: flock belongs to the open file, so a second open of
// the same file in this run would wait for itself; the file is known by its
// device and inode, whatever name led to it.
struct HeldLock {
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;
  int holds = 0;
};

// The locks this run holds, each open once; a free slot has no holds.
std::vector<HeldLock> heldLocks;

}  // namespace

std::string LockFileName() {
  if (!news.settings.HasConference(news.currentConference)) return {};
  return news.settings.Conference(news.currentConference).entryPrefix + ".LCK";
}

bool ConferenceLock::Acquire() {
  Release();
  busy_ = false;
  const std::string name = LockFileName();
  const int fd = name.empty() ? -1 : OpenLockFile(name);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    NoteFileProblem("open lock file", name, name.empty() ? ENOENT : errno);
    if (fd >= 0) close(fd);
    return false;
  }
  for (size_t i = 0; i < heldLocks.size(); ++i) {
    HeldLock& lock = heldLocks[i];
    if (lock.holds > 0 && lock.device == info.st_dev && lock.inode == info.st_ino) {
      close(fd);
      ++lock.holds;
      held_ = static_cast<int>(i);
      return true;
    }
  }
  for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += kRetryMillis) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || waited >= kConferenceBusyWaitMillis) {
      if (errno == EWOULDBLOCK) {
        busy_ = true;
        NoteProblem("Conference " + TrimBlanks(news.settings.Conference(news.currentConference).name) +
                    " is busy in another run: left as it is");
      } else {
        NoteFileProblem("lock", name, errno);
      }
      close(fd);
      return false;
    }
    SleepCall(kRetryMillis);
  }
  size_t slot = 0;
  while (slot < heldLocks.size() && heldLocks[slot].holds > 0) ++slot;
  if (slot == heldLocks.size()) heldLocks.emplace_back();
  heldLocks[slot] = {info.st_dev, info.st_ino, fd, 1};
  held_ = static_cast<int>(slot);
  return true;
}

void ConferenceLock::Release() {
  if (held_ < 0) return;
  HeldLock& lock = heldLocks[static_cast<size_t>(held_)];
  held_ = -1;
  if (--lock.holds > 0) return;
  // Closing the file lets the lock go; the file stays for the next run.
  close(lock.fd);
  lock = HeldLock{};
}

void ResetConferenceLocks() {
  for (const HeldLock& lock : heldLocks)
    if (lock.holds > 0) close(lock.fd);
  heldLocks.clear();
}
