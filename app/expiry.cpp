#include "app/expiry.h"

#include <algorithm>
#include <vector>

#include "app/conference_lock.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "app/renumber_journal.h"
#include "door/system/files.h"
#include "door/system/text_reader.h"

namespace {

// What stands under an entry's plain name while a plan is made.
enum class Found { Nothing, Entry, Blocked };

// Returns what stands under entry n's plain name; sets stamp to the first line of an entry.
Found Look(int n, std::string& stamp) {
  TextLineReader file;
  stamp.clear();
  if (file.Open(PlainName(n))) {
    file.ReadLine(stamp);
    return Found::Entry;
  }
  // Something that is no entry, a folder or a pipe: no entry can move onto it.
  return FindExisting(PlainName(n)).empty() ? Found::Nothing : Found::Blocked;
}

// Plans the entry at old as the next of the closed-up numbering, passing over
// the numbers that something other than an entry blocks.
void Keep(int old, int& next, const std::vector<bool>& blocked, RenumberPlan& plan) {
  while (next < old && blocked[static_cast<size_t>(next)]) ++next;
  if (old != next) plan.moves.push_back({old, next, !FindExisting(GraphicsName(old)).empty()});
  ++next;
}

// Plans the renumbering of 1..entryCount, the expired entries removed when
// expire is set, and carries it out; the entry count follows when it went through.
void RenumberConference(bool expire) {
  ConferenceLock lock;
  if (!lock.Acquire() || !FinishInterruptedRenumbering()) return;
  RenumberPlan plan;
  std::vector<bool> blocked(static_cast<size_t>(std::max(news.entryCount, 0)) + 1);
  int next = 1;
  std::string stamp;
  for (int old = 1; old <= news.entryCount; ++old) {
    switch (Look(old, stamp)) {
      case Found::Nothing:
        break;
      case Found::Blocked:
        blocked[static_cast<size_t>(old)] = true;
        if (next == old) ++next;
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

void ExpiryCheck() { RenumberConference(true); }

void Renumber() { RenumberConference(false); }

bool OpenConference(int n) {
  if (n < 1 || n > news.settings.conferenceCount) return false;
  news.currentConference = n;
  ConferenceLock lock;
  const bool whole = lock.Acquire() && FinishInterruptedRenumbering();
  news.entryCount = CountEntries();
  return whole;
}
