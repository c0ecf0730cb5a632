#include "app/expiry.h"

#include <cerrno>

#include "app/entry_store.h"
#include "app/news_state.h"
#include "door/system/files.h"
#include "door/system/text_reader.h"

namespace {

// How moving an entry to a lower number went.
enum class Move { Done, Refused, Split };

// Returns true when a file (readable or not) stands under name.
bool Present(const std::string& name) { return !FindExisting(name).empty(); }

// Moves entry from to number to. The plain copy moves only to a free name; a
// graphics copy at the new number without a plain copy belongs to no entry and
// gives way. When the graphics copy cannot follow, the plain copy goes back.
Move MoveEntry(int from, int to) {
  const std::string plainFrom = PlainName(from), plainTo = PlainName(to);
  const std::string graphicsFrom = GraphicsName(from), graphicsTo = GraphicsName(to);
  if (!RenameWithoutReplacing(plainFrom, plainTo)) {
    NoteFileProblem("rename", plainFrom + " to " + plainTo, errno);
    return Move::Refused;
  }
  if (Present(graphicsFrom)) {
    if (RenameFile(graphicsFrom, graphicsTo)) return Move::Done;
    NoteFileProblem("rename", graphicsFrom + " to " + graphicsTo, errno);
    if (RenameWithoutReplacing(plainTo, plainFrom)) return Move::Refused;
    NoteFileProblem("move back", plainTo + " to " + plainFrom, errno);
    return Move::Split;
  }
  // No graphics copy of its own: a leftover one at the new number must not pass for it.
  if (Present(graphicsTo) && !RemoveFile(graphicsTo)) NoteFileProblem("remove leftover", graphicsTo, errno);
  return Move::Done;
}

// Returns true when entry n's plain copy can be read; sets stamp to its first line.
bool ReadStampOf(int n, std::string& stamp) {
  TextLineReader file;
  stamp.clear();
  if (!file.Open(PlainName(n))) return false;
  file.ReadLine(stamp);
  return true;
}

// Removes both copies of entry n, the plain one first: while it stands, the
// entry keeps its graphics copy too. Returns false when the entry still stands.
bool RemoveEntry(int n) {
  const std::string plain = PlainName(n), graphics = GraphicsName(n);
  if (!RemoveFile(plain)) {
    NoteFileProblem("remove", plain, errno);
    return false;
  }
  if (Present(graphics) && !RemoveFile(graphics)) NoteFileProblem("remove", graphics, errno);
  return true;
}

// Keeps entry old as the next in the closed-up numbering, moving it down when
// numbers below it are free. Returns false when renumbering must stop.
bool KeepEntry(int old, int& next) {
  if (old != next) {
    Move moved = MoveEntry(old, next);
    if (moved == Move::Split) return false;  // the copies stand apart: moving more could bury one
    if (moved == Move::Refused) next = old;
  }
  ++next;
  return true;
}

}  // namespace

// One pass does both: the entries that remain move down as soon as the numbers
// below them are free, which ends as removing first and renumbering after would.
void ExpiryCheck() {
  int next = 1;
  std::string stamp;
  for (int old = 1; old <= news.entryCount; ++old) {
    if (!ReadStampOf(old, stamp)) continue;
    if (StampIsPast(stamp) && RemoveEntry(old)) continue;
    if (!KeepEntry(old, next)) return;  // the count stays as it was
  }
  news.entryCount = next - 1;
}

void Renumber() {
  int next = 1;
  for (int old = 1; old <= news.entryCount; ++old) {
    if (FileExists(PlainName(old)) && !KeepEntry(old, next)) return;  // the count stays as it was
  }
  news.entryCount = next - 1;
}
