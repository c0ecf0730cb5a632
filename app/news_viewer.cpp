#include "app/news_viewer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/conference_lock.h"
#include "app/conference_now.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "app/screen_colours.h"
#include "app/yes_no.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/paging.h"
#include "door/system/dos_names.h"
#include "door/system/file_operations.h"
#include "door/system/numbers.h"
#include "door/system/replacement_files.h"
#include "door/system/text_reader.h"

namespace {

constexpr int kLinesBetweenPauses = 23;

// What preparing a copy's new first line came to.
enum class Redated { Prepared, NoCopy, Failed };

// Fills replacement with name's bytes, its first line replaced by stamp.
// NoCopy when no copy stands under name; Failed (noted in fileProblems) when
// one stands but cannot be read, or the replacement cannot be begun.
Redated PrepareRedated(const std::string& name, const std::string& stamp, ReplacementFile& replacement) {
  int error = 0;
  if (ProbeFile(name, error) == FileFound::Missing) return Redated::NoCopy;
  const std::string existing = FindExisting(name);
  const int fd = existing.empty() ? -1 : OpenRegularFile(existing, O_RDONLY);
  if (fd < 0) {
    NoteFileProblem("read", name, error ? error : errno);
    return Redated::Failed;
  }
  if (!replacement.Open(existing)) {
    NoteFileProblem("replace", existing, replacement.Error());
    close(fd);
    return Redated::Failed;
  }
  // The old first line is skipped up to its line end, which the new one keeps.
  enum class Skip { FirstLine, AfterCr, Done } skip = Skip::FirstLine;
  char chunk[4096];
  ssize_t got;
  int readError = 0;
  while ((got = read(fd, chunk, sizeof chunk)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      readError = errno;
      break;
    }
    std::string_view bytes(chunk, static_cast<size_t>(got));
    if (skip == Skip::FirstLine) {
      const size_t end = bytes.find_first_of("\r\n");
      if (end == std::string_view::npos) continue;
      if (bytes[end] == '\n') {
        replacement.Write(stamp + "\n");
        skip = Skip::Done;
      } else {
        replacement.Write(stamp + "\r");
        skip = Skip::AfterCr;
      }
      bytes.remove_prefix(end + 1);
    }
    if (skip == Skip::AfterCr && !bytes.empty()) {
      if (bytes.front() == '\n') {
        replacement.Write("\n");
        bytes.remove_prefix(1);
      }
      skip = Skip::Done;
    }
    if (skip == Skip::Done) replacement.Write(bytes);
  }
  close(fd);
  // A file of one line without its line end gets the usual one.
  if (skip == Skip::FirstLine) replacement.WriteLine(stamp);
  if (readError != 0) {
    NoteFileProblem("read", existing, readError);
    replacement.Abandon();
    return Redated::Failed;
  }
  return Redated::Prepared;
}

// An entry's copy as read for its screen, under the lock: shown afterwards, while other runs may work.
struct EntryScreen {
  bool opened = false;
  std::string stamp;
  std::vector<std::string> lines;
};

// Where the walk goes after a step.
enum class Go { ToNumber, PastShown };

// The walk through the entries, over the conference as it stands at each step.
struct Walk {
  // The last number and the "of NNN": the highest entry now, and never below a
  // number this walk emptied (that keeps its number until the renumbering after the viewer).
  int last = 0;
  int highestDeleted = 0;
  // The number on the caller's screen, and entries 1 to it as they stood then (the last one is the one shown).
  int shown = 0;
  std::vector<EntryIdentity> seen;
  // A number typed (or the one after an entry deleted here), or the entry after the one shown, wherever it stands now.
  Go go = Go::ToNumber;
  long long number = 1;
};

// Returns entry n's copy as the caller sees it: the graphics copy with graphics on, else the plain one.
EntryScreen ReadScreen(int n) {
  EntryScreen screen;
  TextLineReader copy;
  if (!copy.Open(door.caller.graphicsMode ? GraphicsName(n) : PlainName(n))) return screen;
  screen.opened = true;
  copy.ReadLine(screen.stamp);
  for (std::string line; copy.ReadLine(line);) screen.lines.push_back(line);
  return screen;
}

// Shows entry n's screen, or three empty lines when its copy could not be opened.
void ShowScreen(int n, int count, const EntryScreen& screen) {
  const bool graphics = door.caller.graphicsMode;
  ClearScreen();
  PrintText(EntryHeader(n, count, graphics));
  if (!screen.opened) {
    NewLines(3);
    return;
  }
  PrintLine(Coloured(graphics, kWhite, ", Expires (" + screen.stamp + ")"));
  NewLines(1);
  PrintIfGraphics(kYellow);
  int shown = 0;
  for (const std::string& line : screen.lines) {
    PrintLine(line);
    // Outside a file display these are the only pauses.
    if (++shown == kLinesBetweenPauses) {
      PressAnyKey();
      shown = 0;
    }
  }
}

// Makes number n the one on the caller's screen, with entries 1 to n as they stand now.
void Remember(Walk& walk, const std::vector<EntryIdentity>& entries, int n) {
  walk.shown = n;
  walk.seen.assign(entries.begin(), entries.begin() + std::min<std::ptrdiff_t>(std::ssize(entries), n));
  walk.seen.resize(static_cast<size_t>(n));
}

// Returns the number at which the entry on the caller's screen stands among
// entries now; 0 when it is gone. A number that showed no entry is taken as
// it is while no entry has come to stand there.
int ShownNumberNow(const Walk& walk, const std::vector<EntryIdentity>& entries) {
  const EntryIdentity& shown = walk.seen[static_cast<size_t>(walk.shown - 1)];
  if (shown.Known()) return NumberNow(entries, shown);
  const bool taken =
      walk.shown <= static_cast<int>(entries.size()) && entries[static_cast<size_t>(walk.shown - 1)].Known();
  return taken ? 0 : walk.shown;
}

// Returns the number of the entry after the one shown, as entries stand now.
// When the one shown is gone, that is the first entry after the nearest one
// before it that is still there (renumbering keeps the order); 0 when none follows.
int NumberPastShown(const Walk& walk, const std::vector<EntryIdentity>& entries) {
  if (!walk.seen.back().Known()) return walk.shown + 1;
  if (const int at = NumberNow(entries, walk.seen.back())) return at + 1;
  int before = 0;
  for (size_t k = walk.seen.size() - 1; k > 0 && before == 0; --k) before = NumberNow(entries, walk.seen[k - 1]);
  for (int n = before + 1; n <= static_cast<int>(entries.size()); ++n)
    if (entries[static_cast<size_t>(n - 1)].Known()) return n;
  return 0;
}

// Takes the lock for a look when it can be had: a conference busy in another
// run, or one whose journal cannot be finished, is read as it stands.
void LookUnderLock(ConferenceLock& lock) { static_cast<void>(CatchUpUnderLock(lock)); }

// Looks at the conference as it is now: the walk's last number follows it and
// the next number to show is found, with that entry's copy in screen. Returns
// false when the walk is past its last number.
bool NextScreen(Walk& walk, EntryScreen& screen) {
  ConferenceLock lock;
  LookUnderLock(lock);
  const std::vector<EntryIdentity> entries = EntriesNow(walk.last);
  const long long n = walk.go == Go::ToNumber ? walk.number : NumberPastShown(walk, entries);
  walk.last = std::max(static_cast<int>(entries.size()), walk.highestDeleted);
  news.entryCount = walk.last;
  if (n < 1 || n > walk.last) return false;
  Remember(walk, entries, static_cast<int>(n));
  screen = ReadScreen(walk.shown);
  return true;
}

// Says that the entry on the caller's screen is no longer there to act on.
void SayGone(const Walk& walk) {
  PrintLine(Coloured(door.caller.graphicsMode, kMagenta,
                     "News #" + EntryNumberText(walk.shown) + " is gone or changed: nothing done!"));
  PressAnyKey();
}

std::string Answer(size_t most) {
  std::string reply(most, ' ');
  InputLine(reply);
  return reply;
}

// Asks for a new expiration date of the entry on the caller's screen and
// writes it into both copies (the plain one alone when the graphics copy is
// missing), wherever the entry stands now; an empty reply changes nothing.
void RedateShown(Walk& walk) {
  const bool graphics = door.caller.graphicsMode;
  std::string current;
  bool gone = false;
  {
    // The date shown is the entry's own, wherever it stands now.
    ConferenceLock lock;
    LookUnderLock(lock);
    const int at = ShownNumberNow(walk, EntriesNow(walk.last));
    gone = at == 0;
    if (!gone) current = ReadStamp(at);
  }
  if (gone) {
    NewLines(1);
    SayGone(walk);
    return;
  }
  current = current.substr(0, 8);
  current.erase(0,
                current.find_first_not_of(' ') == std::string::npos ? current.size() : current.find_first_not_of(' '));
  current.resize(8, ' ');
  NewLines(1);
  PrintLine(Coloured(graphics, kRed, " Expiration Date"));
  PrintLine(Coloured(graphics, kCyan, "(" + current + ")"));
  // The reply starts under the date's first character.
  PrintText(" ");
  const std::string stamp = Answer(8);
  if (stamp.empty()) {
    NewLines(1);
    PrintLine(Coloured(door.caller.graphicsMode, kMagenta, "Expiration Date left Unchanged!"));
    return;
  }
  {
    // One writer per conference, and the entry found again under its lock: the
    // nightly run may have moved or expired it while the caller typed.
    ConferenceLock lock;
    if (!CatchUpUnderLock(lock)) return;
    const std::vector<EntryIdentity> entries = EntriesNow(walk.last);
    const int at = ShownNumberNow(walk, entries);
    if (at == 0) {
      lock.Release();
      NewLines(1);
      SayGone(walk);
      return;
    }
    ReplacementFile plain, graphicsCopy;
    const Redated plainCopy = PrepareRedated(PlainName(at), stamp, plain);
    const Redated graphicsOne = PrepareRedated(GraphicsName(at), stamp, graphicsCopy);
    const bool hasPlain = plainCopy == Redated::Prepared, hasGraphics = graphicsOne == Redated::Prepared;
    if (plainCopy == Redated::Failed || graphicsOne == Redated::Failed) {
      // One copy re-dated without the other would expire on its own: neither changes.
      plain.Abandon();
      graphicsCopy.Abandon();
    } else if (hasPlain && hasGraphics) {
      // Both copies or neither: a failure leaves both as they were.
      if (!CommitBoth(plain, graphicsCopy)) {
        if (plain.Error()) NoteFileProblem("replace", plain.Target(), plain.Error());
        if (graphicsCopy.Error()) NoteFileProblem("replace", graphicsCopy.Target(), graphicsCopy.Error());
      }
    } else if (hasPlain || hasGraphics) {
      ReplacementFile& only = hasPlain ? plain : graphicsCopy;
      if (!only.Commit()) NoteFileProblem("replace", only.Target(), only.Error());
    }
    // The walk goes on after the entry where it stands, rewritten as a new file.
    Remember(walk, entries, at);
    walk.seen.back() = IdentityOf(at);
  }
  NewLines(1);
  PressAnyKey();
}

// Asks and, on Enter or Y, deletes both copies of the entry on the caller's
// screen, wherever it stands now; says "News Deleted!" only when a copy was
// there to delete, and that it is gone when it no longer stands anywhere.
void DeleteShown(Walk& walk) {
  const bool graphics = door.caller.graphicsMode;
  PrintText(Coloured(graphics, kYellow, "Delete (Enter)=yes? "));
  if (ReadYesNoKey() == 'N') return;
  ConferenceLock lock;
  if (!CatchUpUnderLock(lock)) return;
  const int at = ShownNumberNow(walk, EntriesNow(walk.last));
  if (at == 0) {
    lock.Release();
    SayGone(walk);
    return;
  }
  bool deleted = false;
  for (const std::string& name : {PlainName(at), GraphicsName(at)}) {
    const std::string existing = FindExisting(name);
    if (existing.empty()) continue;
    if (RemoveFile(existing)) deleted = true;
    else NoteFileProblem("remove", existing, errno);
  }
  lock.Release();
  // The number emptied here stays until the renumbering after the viewer,
  // and nothing moves past it meanwhile: the walk goes on with the next one.
  walk.highestDeleted = std::max(walk.highestDeleted, at);
  walk.go = Go::ToNumber;
  walk.number = at + 1;
  if (!deleted) return;
  PrintLine(Coloured(door.caller.graphicsMode, kMagenta, "News Deleted!"));
  PressAnyKey();
}

}  // namespace

std::string EntryHeader(int n, int count, bool graphics) {
  return Coloured(graphics, kWhite, "News #" + EntryNumberText(n) + " of " + EntryNumberText(count));
}

bool RedateCopy(const std::string& name, const std::string& stamp) {
  ReplacementFile replacement;
  if (PrepareRedated(name, stamp, replacement) != Redated::Prepared) return false;
  if (replacement.Commit()) return true;
  NoteFileProblem("replace", replacement.Target(), replacement.Error());
  return false;
}

void ViewNews() {
  NewLines(1);
  Walk walk;
  {
    ConferenceLock lock;
    const int known = news.entryCount;
    LookUnderLock(lock);
    walk.last = HighestEntryNow(std::max(known, news.entryCount));
    news.entryCount = walk.last;
  }
  if (walk.last == 0) {
    PrintLine(Coloured(door.caller.graphicsMode, kMagenta, "No News Files to View!"));
    return;
  }
  PrintText(Coloured(door.caller.graphicsMode, kGreen, "News: (V)iew, (Q)uit, (#), or (Enter)=1? "));
  const std::string first = Answer(3);
  if (first == "V") {
    const ConferenceRecord& conference = news.settings.Conference(news.currentConference);
    ShowFile(door.caller.graphicsMode ? conference.graphicsNewsFile : conference.plainNewsFile);
    NewLines(1);
    PressAnyKey();
    NewLines(1);
    return;
  }
  if (first == "Q") {
    NewLines(1);
    return;
  }
  walk.number = WholeValue(first) > 0 ? WholeValue(first) : 1;
  EntryScreen screen;
  while (NextScreen(walk, screen)) {
    ShowScreen(walk.shown, walk.last, screen);
    NewLines(1);
    PrintText(Coloured(door.caller.graphicsMode, kGreen, "Continue: (Enter) or (Y)es, (N)o, (#), (E)dit, (D)elete? "));
    const std::string reply = Answer(3);
    if (reply == "N") return;
    walk.go = Go::PastShown;
    if (reply == "D") {
      DeleteShown(walk);
    } else if (reply == "E") {
      RedateShown(walk);
    } else if (WholeValue(reply) > 0) {
      walk.go = Go::ToNumber;
      walk.number = WholeValue(reply);
    }
  }
}
