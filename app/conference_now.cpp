/*
 * Re-reads which entries exist before a renumbering, expiry or NEWS build, because the session's
 * count may be stale. These three hand their step to one helper, which takes the lock, finishes a
 * pending renumbering, refreshes news.entryCount and only then runs the step. The count comes from
 * opening plain copies in number order, and the identities gathered on the way let an entry be
 * found again under a new number.
 */
#include "app/conference_now.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "app/conference_lock.h"
#include "app/entry_store.h"
#include "app/expiry.h"
#include "app/news_builder.h"
#include "app/news_state.h"
#include "app/renumber_journal.h"
#include "door/system/file_operations.h"
#include "door/system/folder_index.h"

namespace {

// Runs step under the lock, caught up, over the entries as they stand now from known on.
void OverEntriesAsTheyStand(int known, void (*step)()) {
  ConferenceLock lock;
  if (!CatchUpUnderLock(lock)) return;
  // Counted only after the catch-up, since finishing a renumbering can move entries.
  news.entryCount = HighestEntryNow(known);
  step();
}

}  // namespace

bool EntryIdentity::operator==(const EntryIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         written.tv_sec == other.written.tv_sec && written.tv_nsec == other.written.tv_nsec;
}

EntryIdentity IdentityOf(int n) {
  EntryIdentity identity;
  const int fd = OpenRegularFile(PlainName(n), O_RDONLY);
  if (fd < 0) return identity;
  struct stat info;
  if (fstat(fd, &info) == 0) identity = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  close(fd);
  return identity;
}

std::vector<EntryIdentity> EntriesNow(int known) {
  // Names come from one read of the folder, not a search per missing number.
  FolderIndexScope index;
  std::vector<EntryIdentity> entries;
  // With known 5 and files 1, 2, 4 and 6, slot 3 stays as an unknown placeholder, slot 5 is
  // popped, and the scan stops at 5 without reaching 6: size 4.
  for (int n = 1; n <= std::min(known, kMostEntries); ++n) entries.push_back(IdentityOf(n));
  while (!entries.empty() && !entries.back().Known()) entries.pop_back();
  // Entries another node added after the highest this session knew.
  for (int n = static_cast<int>(entries.size()) + 1; n <= kMostEntries; ++n) {
    EntryIdentity next = IdentityOf(n);
    if (!next.Known()) break;
    entries.push_back(next);
  }
  return entries;
}

int HighestEntryNow(int known) { return static_cast<int>(EntriesNow(known).size()); }

int NumberNow(const std::vector<EntryIdentity>& entries, const EntryIdentity& entry) {
  // Unknown identities compare equal, so without this test a missing entry would match the first
  // gap.
  if (!entry.Known()) return 0;
  const auto found = std::find(entries.begin(), entries.end(), entry);
  return found == entries.end() ? 0 : static_cast<int>(found - entries.begin()) + 1;
}

bool CatchUpUnderLock(ConferenceLock& lock) { return lock.Acquire() && FinishInterruptedRenumbering(); }

void RenumberAsItStands(int highest) { OverEntriesAsTheyStand(highest, Renumber); }

void ExpireAsItStands() { OverEntriesAsTheyStand(news.entryCount, ExpiryCheck); }

void BuildNewsAsItStands() { OverEntriesAsTheyStand(news.entryCount, BuildNewsFiles); }
