#include "door/session/paging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "door/console/keyboard.h"
#include "door/console/screen.h"
#include "door/port/port.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/screen_colours.h"
#include "door/session/status.h"
#include "door/system/clock.h"
#include "door/system/files.h"
#include "door/system/os_io.h"

namespace {

constexpr std::string_view kMoreGraphics =
    "\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, [\x1b[31mC\x1b[33m]ontinous, "
    "[\x1b[31mR\x1b[33m]edisplay\x1b[0m ";
constexpr std::string_view kMorePlain = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay ";
constexpr std::string_view kAnyKeyGraphics = "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";
constexpr std::string_view kAnyKeyPlain = "Press [Any Key] To Continue ";
constexpr int kMoreWidth = 45;
constexpr int kAnyKeyWidth = 28;
constexpr long long kBlockSize = 1024;
constexpr long long kBlocksPerRead = 64;

// The scan codes of the sysop's keys that may act while output runs: Home, End, PgDn, PgUp, F1-F10.
bool IsOutputSysopKey(int key) {
  if (key == kKeyHome || key == kKeyEnd || key == kKeyPgDn || key == kKeyPgUp) return true;
  return key >= kKeyF1 && key <= kKeyF1 + 9;
}

bool IsAbortKey(int key) { return key == kKeyCtrlK || key == kKeyCtrlX; }

// Removes a prompt of width characters from both screens and goes back to yellow.
void ErasePrompt(int width) {
  if (door.caller.graphicsMode)
    PrintIfGraphics("\x1b[" + std::to_string(width) + "D\x1b[K");
  else
    EraseBack(width);
  PrintIfGraphics(kYellow);
}

// When the last paging check found no local key and did not wait
// (door.localQuietAtLastCheck), the look between pieces asks the caller's
// line alone: one look at the terminal a line keeps long displays fast.

// During a file display the terminal is asked again only a millisecond after
// it was last found without keys, on the system's tick clock (so the wait is
// up to a tick, a few milliseconds): a key waits at most that long, and a
// long display costs neither a system call nor a precise clock reading a
// line. Reset when a display starts and after every prompt.
constexpr long long kQuietLookNanos = 1000000;

// Returns the waiting local key without taking it, -1 when none (or the keyboard was just found empty).
int LookAtLocalKeys() {
  if (door.displayRunning && door.lastQuietLook >= 0 && CoarseMonotonicNanos() - door.lastQuietLook < kQuietLookNanos) return -1;
  const int key = PeekLocalKey();
  door.lastQuietLook = key < 0 && door.displayRunning ? CoarseMonotonicNanos() : -1;
  return key;
}

// Returns what PeekInput would, asking the caller's line alone when the local keyboard was just found empty.
int PeekAfterLocalLook(bool localSeenEmpty) {
  if (!localSeenEmpty) return PeekInput();
  const int byte = PortPeekByte();
  return byte < 0 ? 0 : byte;
}

// In non-stop mode: takes the keys waiting on either side; returns the one taken last (0 when none).
int SwallowWaitingKey(bool localSeenEmpty) {
  if (PeekAfterLocalLook(localSeenEmpty) == 0) return 0;
  int taken = 0;
  if (LocalKeyWaiting()) taken = TakeLocalKey();
  if (!door.localOnly && !PortRxEmpty()) taken = PortReadByte();
  return taken;
}

// Between two pieces of a file: takes a waiting key; returns true when it was Ctrl-K or Ctrl-X.
bool AbortKeyTaken(bool localSeenEmpty) {
  if (PeekAfterLocalLook(localSeenEmpty) == 0) return false;
  int taken = 0;
  if (LocalKeyWaiting()) {
    taken = TakeLocalKey();
    // In non-stop mode only an abort key lets the caller's line be looked at too.
    if (door.nonStop && !IsAbortKey(taken)) return false;
  }
  if (!door.localOnly && !PortRxEmpty()) taken = PortReadByte();
  return IsAbortKey(taken);
}

void MorePrompt() {
  PrintText(MorePromptText(door.caller.graphicsMode));
  int answer;
  do {
    answer = WaitForKey(IdleCheck::On);
  } while (answer != kKeyEnter && answer != 'Y' && answer != 'N' && answer != 'C' && answer != 'R' && answer != ' ');
  ErasePrompt(kMoreWidth);
  switch (answer) {
    case 'N':
      NewLines(1);
      door.stopRequested = true;
      door.nonStop = false;
      break;
    case 'C':
      door.nonStop = true;
      break;
    case 'R':
      door.redisplayRequested = true;
      break;
    default:
      break;
  }
}

// Clears lines 1-23 as the caller's ESC [2J clears the caller's screen; the status lines stay.
void ClearConversationArea() {
  ClearConsoleLines(1, kConversationLines, ConsoleAttribute());
  SetConsoleCursor({1, 1});
}

// Returns the file ShowFile shows for name, opened for reading (-1 when neither can be).
int OpenShownFile(const std::string& name) {
  if (door.caller.graphicsMode && FileExists(name + "G")) {
    int fd = OpenRegularFile(name + "G", O_RDONLY);
    if (fd >= 0) return fd;
  }
  return OpenRegularFile(name, O_RDONLY);
}

// Hands out a shown file's 1024-byte records from one read of many, so a long
// display costs a system call per 64 KiB instead of per record.
class RecordReader {
 public:
  explicit RecordReader(int fd) : fd_(fd) {}

  // Returns record number (from 1), at most wanted bytes of it, in place in the
  // reader's buffer (the display may overwrite its bytes); length 0 past the
  // file's end or when the read fails.
  std::span<char> Read(long long number, size_t wanted) {
    const long long offset = (number - 1) * kBlockSize;
    if (offset < start_ || offset >= start_ + kBlocksPerRead * kBlockSize) {
      const ssize_t got = pread(fd_, held_, sizeof held_, offset);
      start_ = offset;
      heldBytes_ = got > 0 ? static_cast<size_t>(got) : 0;
    }
    const size_t from = static_cast<size_t>(offset - start_);
    if (from >= heldBytes_) return {};
    return {held_ + from, std::min(wanted, heldBytes_ - from)};
  }

  // Forgets what was read, so a redisplay sees the file as it is now.
  void Forget() { start_ = -(kBlocksPerRead + 1) * kBlockSize; }

 private:
  int fd_;
  long long start_ = -(kBlocksPerRead + 1) * kBlockSize;
  size_t heldBytes_ = 0;
  char held_[kBlocksPerRead * kBlockSize];
};

// When no key waits on either side and no page boundary can pause within it,
// sends and shows the rest of a record at once and counts its lines as the
// checks between its pieces would; returns false, having done nothing, otherwise.
// The caller gets the same bytes as piece by piece; a key that arrives meanwhile
// is seen at the record's end, at most 1024 bytes later.
bool RestOfRecordSent(std::string_view rest) {
  if (LookAtLocalKeys() >= 0 || PortPeekByte() >= 0) return false;
  long long lines = 0;
  for (const char* at = rest.data(); (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(rest.end() - at)))); ++at)
    ++lines;
  const int pageLength = door.caller.pageLength;
  if (!door.nonStop && (pageLength <= 0 || door.lineCount + lines >= pageLength)) return false;
  if (!door.localOnly) PortSendText(rest);
  LocalWrite(rest);
  if (lines > 0) {
    door.lineCount = pageLength > 0 ? static_cast<int>((door.lineCount + lines) % pageLength) : 0;
    door.localQuietAtLastCheck = true;
  }
  return true;
}

}  // namespace

std::string_view MorePromptText(bool graphics) { return graphics ? kMoreGraphics : kMorePlain; }

std::string_view PressAnyKeyText(bool graphics) { return graphics ? kAnyKeyGraphics : kAnyKeyPlain; }

void PagingCheck() {
  ++door.lineCount;
  const int waiting = LookAtLocalKeys();
  door.localQuietAtLastCheck = waiting < 0;
  if (waiting >= 0 && IsOutputSysopKey(waiting)) PollKey();
  if (door.lineCount < door.caller.pageLength) return;
  door.lineCount = 0;
  if (door.caller.pageLength == 0) door.nonStop = true;
  if (door.nonStop && IsAbortKey(SwallowWaitingKey(waiting < 0))) door.nonStop = false;
  if (door.nonStop) return;
  door.idleStart = SecondsNow();
  if (!door.moreEnabled) return;
  door.localQuietAtLastCheck = false;
  door.lastQuietLook = -1;
  ShowConsoleCursor(true);
  if (door.pausePrompt == PausePrompt::PressAnyKey) {
    PressAnyKey();
  } else {
    MorePrompt();
  }
  ShowConsoleCursor(false);
}

void PressAnyKey() {
  PrintText(PressAnyKeyText(door.caller.graphicsMode));
  door.idleStart = SecondsNow();
  int key;
  do {
    key = WaitForKey(IdleCheck::On);
  } while (key != kKeyEnter && !IsAbortKey(key) && (key < 32 || key > 126));
  ErasePrompt(kAnyKeyWidth);
}

void ShowFile(const std::string& name) {
  const int fd = OpenShownFile(name);
  if (fd < 0) return;
  door.lastQuietLook = -1;
  door.displayRunning = true;
  NewLines(1);
  RefreshClock();
  struct stat facts {};
  const long long length = fstat(fd, &facts) == 0 ? facts.st_size : 0;
  long long blocks = length / kBlockSize;
  long long lastLength = length - kBlockSize * blocks;
  if (lastLength > 0)
    ++blocks;
  else
    lastLength = kBlockSize;

  PrintIfGraphics(kYellow);
  bool firstPieceSeen = false;
  door.stopRequested = false;
  door.nonStop = false;
  door.moreEnabled = true;
  door.lineCount = 0;
  ShowConsoleCursor(false);

  // The one record buffer of the whole display.
  RecordReader records(fd);
  bool aborted = false;
  for (long long b = 1; b <= blocks && !aborted;) {
    if (door.stopRequested) break;
    const long long wanted = b == blocks ? lastLength : kBlockSize;
    // A file that another node shortened meanwhile ends where its data ends.
    const std::span<char> record = records.Read(b, static_cast<size_t>(wanted));
    if (record.empty()) break;
    char* block = record.data();
    const size_t valid = record.size();
    size_t p = 0;
    bool restarted = false;
    while (p < valid) {
      if (firstPieceSeen && RestOfRecordSent(std::string_view(block + p, valid - p))) break;
      const char* end = static_cast<const char*>(std::memchr(block + p, '\n', valid - p));
      const size_t pieceEnd = end ? static_cast<size_t>(end - block) + 1 : valid;
      char* piece = block + p;
      const size_t pieceLength = pieceEnd - p;
      p = pieceEnd;
      char* clearCode = nullptr;
      if (!firstPieceSeen) {
        firstPieceSeen = true;
        std::string_view text(piece, pieceLength);
        size_t at = text.find("\x1b[2J");
        if (at != std::string_view::npos) clearCode = piece + at;
        if (piece[0] == '{') {
          piece[0] = '\0';
          door.moreEnabled = false;
        } else if (piece[0] == '@') {
          piece[0] = '\0';
          door.pausePrompt = PausePrompt::PressAnyKey;
        } else {
          door.pausePrompt = PausePrompt::More;
        }
      }
      // The caller gets the file's own bytes, its clear-screen code included.
      if (!door.localOnly) PortSendText(std::string_view(piece, pieceLength));
      if (clearCode) {
        std::memset(clearCode, 0, 4);
        ClearConversationArea();
      }
      LocalWrite(std::string_view(piece, pieceLength));
      bool localSeenEmpty;
      if (end) {
        PagingCheck();
        localSeenEmpty = door.localQuietAtLastCheck;
      } else {
        // A piece cut at a block's end: the terminal is asked no more often than at a line's end.
        localSeenEmpty = LookAtLocalKeys() < 0;
      }
      if (door.redisplayRequested) {
        door.redisplayRequested = false;
        records.Forget();
        b = 1;
        restarted = true;
        break;
      }
      if (door.pausePrompt != PausePrompt::PressAnyKey && AbortKeyTaken(localSeenEmpty)) {
        door.lineCount = 0;
        NewLines(1);
        aborted = true;
        break;
      }
      if (door.stopRequested) break;
    }
    if (!restarted) ++b;
  }
  close(fd);
  door.displayRunning = false;
  door.moreEnabled = false;
  door.stopRequested = false;
  DrawStatus(StatusView::Normal);
  ShowConsoleCursor(true);
  door.pausePrompt = PausePrompt::More;
  door.redisplayRequested = false;
  NewLines(1);
}
