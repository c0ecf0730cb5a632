#include "app/news_viewer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/conference_lock.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "app/screen_colours.h"
#include "app/yes_no.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/paging.h"
#include "door/system/files.h"
#include "door/system/numbers.h"
#include "door/system/text_reader.h"

namespace {

constexpr int kLinesBetweenPauses = 23;

// Fills replacement with name's bytes, its first line replaced by stamp; false when name cannot be read or the replacement begun.
bool PrepareRedated(const std::string& name, const std::string& stamp, ReplacementFile& replacement) {
  const std::string existing = FindExisting(name);
  if (existing.empty()) return false;
  const int fd = OpenRegularFile(existing, O_RDONLY);
  if (fd < 0) return false;
  if (!replacement.Open(existing)) {
    NoteFileProblem("replace", existing, replacement.Error());
    close(fd);
    return false;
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
    return false;
  }
  return true;
}

// Shows entry n's copy, or three empty lines when it cannot be opened.
void ShowEntry(int n) {
  const bool graphics = door.caller.graphicsMode;
  ClearScreen();
  PrintText(EntryHeader(n, news.entryCount, graphics), 0, 0);
  TextLineReader copy;
  if (!copy.Open(graphics ? GraphicsName(n) : PlainName(n))) {
    NewLines(3);
    return;
  }
  std::string line;
  copy.ReadLine(line);
  PrintText(Coloured(graphics, kWhite, ", Expires (" + line + ")"), 0, 1);
  NewLines(1);
  PrintIfGraphics(kYellow);
  int shown = 0;
  while (copy.ReadLine(line)) {
    PrintText(line, 0, 1);
    // Outside a file display these are the only pauses.
    if (++shown == kLinesBetweenPauses) {
      PressAnyKey();
      shown = 0;
    }
  }
}

std::string Answer(size_t most) {
  std::string reply(most, ' ');
  InputLine(reply);
  return reply;
}

}  // namespace

std::string EntryHeader(int n, int count, bool graphics) {
  return Coloured(graphics, kWhite, "News #" + EntryNumberText(n) + " of " + EntryNumberText(count));
}

bool RedateCopy(const std::string& name, const std::string& stamp) {
  ReplacementFile replacement;
  if (!PrepareRedated(name, stamp, replacement)) return false;
  if (replacement.Commit()) return true;
  NoteFileProblem("replace", replacement.Target(), replacement.Error());
  return false;
}

void ChangeExpirationDate(int n) {
  const bool graphics = door.caller.graphicsMode;
  std::string current = ReadStamp(n).substr(0, 8);
  current.erase(0, current.find_first_not_of(' ') == std::string::npos ? current.size() : current.find_first_not_of(' '));
  current.resize(8, ' ');
  NewLines(1);
  PrintText(Coloured(graphics, kRed, " Expiration Date"), 0, 1);
  PrintText(Coloured(graphics, kCyan, "(" + current + ")"), 0, 1);
  // The reply starts under the date's first character.
  PrintText(" ", 0, 0);
  const std::string stamp = Answer(8);
  if (stamp.empty()) {
    NewLines(1);
    PrintText(Coloured(door.caller.graphicsMode, kMagenta, "Expiration Date left Unchanged!"), 0, 1);
    return;
  }
  // One writer per conference: another node's renumbering must not move the entry meanwhile.
  ConferenceLock lock;
  if (!lock.Acquire()) return;
  ReplacementFile plain, graphicsCopy;
  const bool hasPlain = PrepareRedated(PlainName(n), stamp, plain);
  const bool hasGraphics = PrepareRedated(GraphicsName(n), stamp, graphicsCopy);
  if (hasPlain && hasGraphics) {
    // Both copies or neither: a failure leaves both as they were.
    if (!CommitBoth(plain, graphicsCopy)) {
      if (plain.Error()) NoteFileProblem("replace", plain.Target(), plain.Error());
      if (graphicsCopy.Error()) NoteFileProblem("replace", graphicsCopy.Target(), graphicsCopy.Error());
    }
  } else if (hasPlain || hasGraphics) {
    ReplacementFile& only = hasPlain ? plain : graphicsCopy;
    if (!only.Commit()) NoteFileProblem("replace", only.Target(), only.Error());
  }
  NewLines(1);
  PressAnyKey();
}

void DeleteEntry(int n) {
  const bool graphics = door.caller.graphicsMode;
  PrintText(Coloured(graphics, kYellow, "Delete (Enter)=yes? "), 0, 0);
  if (ReadYesNoKey() == 'N') return;
  ConferenceLock lock;
  if (!lock.Acquire()) return;
  bool deleted = false;
  for (const std::string& name : {PlainName(n), GraphicsName(n)}) {
    const std::string existing = FindExisting(name);
    if (existing.empty()) continue;
    if (RemoveFile(existing))
      deleted = true;
    else
      NoteFileProblem("remove", existing, errno);
  }
  lock.Release();
  if (!deleted) return;
  PrintText(Coloured(door.caller.graphicsMode, kMagenta, "News Deleted!"), 0, 1);
  PressAnyKey();
}

void ViewNews() {
  NewLines(1);
  if (news.entryCount == 0) {
    PrintText(Coloured(door.caller.graphicsMode, kMagenta, "No News Files to View!"), 0, 1);
    return;
  }
  PrintText(Coloured(door.caller.graphicsMode, kGreen, "News: (V)iew, (Q)uit, (#), or (Enter)=1? "), 0, 0);
  const std::string first = Answer(3);
  if (first == "V") {
    const ConferenceRecord& conference = news.settings.conferences[news.currentConference];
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
  const int last = news.entryCount;
  long long n = WholeValue(first) > 0 ? WholeValue(first) : 1;
  while (n <= last) {
    ShowEntry(static_cast<int>(n));
    NewLines(1);
    PrintText(Coloured(door.caller.graphicsMode, kGreen, "Continue: (Enter) or (Y)es, (N)o, (#), (E)dit, (D)elete? "),
              0, 0);
    const std::string reply = Answer(3);
    if (reply == "N") return;
    if (reply == "D") {
      DeleteEntry(static_cast<int>(n));
    } else if (reply == "E") {
      ChangeExpirationDate(static_cast<int>(n));
    } else if (WholeValue(reply) > 0) {
      n = WholeValue(reply);
      continue;
    }
    ++n;
  }
}
