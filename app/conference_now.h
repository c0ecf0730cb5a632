#pragma once
// The current conference as it stands now, not as this session last saw it:
// the nightly run or another node may have expired, renumbered or added
// entries while the caller was reading a prompt. Every change first catches
// up under the conference's lock, and an entry the caller saw is known again
// by its plain copy's identity, wherever the renumbering has moved it.
#include <sys/types.h>

#include <ctime>
#include <vector>

class ConferenceLock;

// An entry as the caller saw it: its plain copy's file. Renaming keeps the
// device and inode; the size and last-write time tell a new file that was
// given a freed inode from the old one. A rewrite (a new date) is a new file.
struct EntryIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec written{};
  // Returns true when it stands for a file: a plain copy was there to open.
  bool Known() const { return size >= 0; }
  bool operator==(const EntryIdentity& other) const;
};

// Returns the identity of entry n's plain copy; unknown when it cannot be opened.
EntryIdentity IdentityOf(int n);

// Returns the identities of entries 1 to the highest number that stands now:
// the highest plain copy up to known, then on while the next number has one.
// Index n - 1 holds entry n, unknown where its plain copy is missing; the last
// is always known, so the size is that highest number (0: no entry at all).
std::vector<EntryIdentity> EntriesNow(int known);

// Returns EntriesNow(known).size(): the range a renumbering or a NEWS build covers now.
int HighestEntryNow(int known);

// Returns the number at which entry stands among entries (as EntriesNow
// gives them); 0 when it is gone or unknown.
int NumberNow(const std::vector<EntryIdentity>& entries, const EntryIdentity& entry);

// Takes the current conference's lock into lock and finishes a renumbering
// that a stopped run left, so that what follows sees the conference as it is.
// Returns false (noted in fileProblems) when the lock cannot be had or the
// journal not finished: nothing may change then.
bool CatchUpUnderLock(ConferenceLock& lock);

// Under the lock and caught up, renumbers 1..HighestEntryNow(highest) as
// Renumber does; nothing when the conference cannot be caught up.
void RenumberAsItStands(int highest);

// Under the lock and caught up, expires and renumbers the entries as they
// stand now (from the session's count on) as ExpiryCheck does.
void ExpireAsItStands();

// Under the lock and caught up, builds both NEWS files from the entries as
// they stand now, as BuildNewsFiles does; nothing when it cannot catch up.
void BuildNewsAsItStands();
