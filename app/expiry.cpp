#include "app/expiry.h"

#include <cerrno>

#include "app/entry_store.h"
#include "door/files.h"
#include "door/text_reader.h"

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

}  // namespace

void ExpiryCheck() {
  for (int n = 1; n <= entryCount; ++n) {
    const std::string plain = PlainName(n);
    if (!FileExists(plain)) continue;
    TextLineReader file;
    std::string stamp;
    if (!file.Open(plain)) continue;
    file.ReadLine(stamp);
    file.Close();
    if (!StampIsPast(stamp)) continue;
    // The plain copy goes first: while it stands, the entry keeps its graphics copy too.
    if (!RemoveFile(plain)) {
      NoteFileProblem("remove", plain, errno);
      continue;
    }
    const std::string graphics = GraphicsName(n);
    if (Present(graphics) && !RemoveFile(graphics)) NoteFileProblem("remove", graphics, errno);
  }
  Renumber();
}

void Renumber() {
  int next = 1;
  for (int old = 1; old <= entryCount; ++old) {
    if (!FileExists(PlainName(old))) continue;
    if (old != next) {
      Move moved = MoveEntry(old, next);
      if (moved == Move::Split) return;  // the copies stand apart: moving more could bury one; the count stays
      if (moved == Move::Refused) next = old;
    }
    ++next;
  }
  entryCount = next - 1;
}
