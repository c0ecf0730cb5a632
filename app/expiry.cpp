#include "app/expiry.h"

#include <algorithm>
#include <vector>

#include "app/conference_lock.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "app/renumber_journal.h"
#include "door/system/dos_names.h"
#include "door/system/folder_index.h"
#include "door/system/text_reader.h"

namespace {

// What stands under an entry's plain name while a plan is made.
enum class Found { Nothing, Entry, Unreadable, Blocked };

// Returns what stands under entry n's plain name; sets stamp to the first line
// of an entry, and error to the reason when its plain copy cannot be read.
Found Look(int n, std::string& stamp, int& error) {
  TextLineReader file;
  stamp.clear();
  const bool opened = file.Open(PlainName(n));
  if (opened) file.ReadLine(stamp);
  error = file.Error();
  // An entry whose stamp cannot be read is kept and counted, never taken for a gap.
  if (error != 0 && !file.NotFound()) return Found::Unreadable;
  if (opened) return Found::Entry;
  // Something that is no entry, a folder or a pipe: no entry can move onto it.
  return FindExisting(PlainName(n)).empty() ? Found::Nothing : Found::Blocked;
}

// Notes that the expiry check could not read entry n's stamp (the entry
// stays); renumbering alone does not need it.
void NoteUnread(int n, int error, bool expire) {
  if (expire) NoteFileProblem("read the expiration date of", PlainName(n), error);
}

// Plans the entry at old as the next of the closed-up numbering, passing over
// the numbers that something other than an entry blocks.
void Keep(int old, int& next, const std::vector<bool>& blocked, RenumberPlan& plan) {
  while (next < old && blocked[static_cast<size_t>(next)]) ++next;
  if (old != next) plan.moves.push_back({old, next, !FindExisting(GraphicsName(old)).empty()});
  ++next;
}

// Plans the renumbering of 1..entryCount, the expired entries removed when
// expire is set, and carries it out; the entry count follows when it went
// through. With count set the entry count is found on the way, as
// CountEntries finds it, each plain copy opened once for both.
void RenumberConference(bool expire, bool count) {
  ConferenceLock lock;
  if (!lock.Acquire()) return;
  // Read only once the lock is held: no other run changes the folder after that.
  FolderIndexScope index;
  // A finished journal has set the count itself.
  if (count && !FindExisting(JournalName()).empty()) count = false;
  if (!FinishInterruptedRenumbering()) return;
  RenumberPlan plan;
  std::vector<bool> blocked(static_cast<size_t>(std::max(count ? 0 : news.entryCount, 0)) + 1);
  int next = 1;
  std::string stamp;
  int error = 0;
  if (count) {
    int old = 1;
    for (Found found; (found = Look(old, stamp, error)) == Found::Entry || found == Found::Unreadable; ++old) {
      blocked.push_back(false);  // nothing blocks within the counted run
      if (found == Found::Unreadable) NoteUnread(old, error, expire);
      if (found == Found::Entry && expire && StampIsPast(stamp)) plan.removed.push_back(old);
      else Keep(old, next, blocked, plan);
    }
    news.entryCount = old - 1;
  }
  for (int old = 1; !count && old <= news.entryCount; ++old) {
    switch (Look(old, stamp, error)) {
      case Found::Nothing:
        break;
      case Found::Blocked:
        blocked[static_cast<size_t>(old)] = true;
        if (next == old) ++next;
        break;
      case Found::Unreadable:
        NoteUnread(old, error, expire);
        Keep(old, next, blocked, plan);
        break;
      case Found::Entry:
        if (expire && StampIsPast(stamp)) plan.removed.push_back(old);
        else Keep(old, next, blocked, plan);
        break;
    }
  }
  if (CarryOutRenumbering(plan)) news.entryCount = next - 1;
}

}  // namespace

void ExpiryCheck() { RenumberConference(true, false); }

void ExpireCountedEntries() { RenumberConference(true, true); }

void Renumber() { RenumberConference(false, false); }

bool OpenConference(int n) {
  if (!news.settings.HasConference(n)) return false;
  news.currentConference = n;
  ConferenceLock lock;
  if (!lock.Acquire()) {
    news.entryCount = CountEntries();
    return false;
  }
  FolderIndexScope index;
  const bool whole = FinishInterruptedRenumbering();
  news.entryCount = CountEntries();
  return whole;
}
