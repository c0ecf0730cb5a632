#include "door/session/paging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "door/console/keyboard.h"
#include "door/console/screen.h"
#include "door/session/door_exit.h"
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

struct PagingState {
  int lineCount = 0;                            // lines written since the last page boundary
  bool moreEnabled = false;                     // a page boundary may pause: only while a file display runs
  PausePrompt pausePrompt = PausePrompt::More;  // which pause a file display's page boundary shows
  bool nonStop = false;                         // output runs on without pauses (the answer C, or a page length of 0)
  bool stopRequested = false;                   // the caller answered N: the file display stops at its next test
  bool redisplayRequested = false;              // the caller answered R: the file display starts again
  bool displayRunning = false;                  // a file display is under way
  long long lastQuietLook = -1;  // steady (tick) nanoseconds when a display last found no local key; -1: look now
  bool localQuietAtLastCheck = false;  // the last paging check found no local key and did not wait
};

PagingState paging;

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
// (paging.localQuietAtLastCheck), the look between pieces asks the caller's
// line alone: one look at the terminal a line keeps long displays fast.

// During a file display the terminal is asked again only a millisecond after
// it was last found without keys, on the system's tick clock (so the wait is
// up to a tick, a few milliseconds): a key waits at most that long, and a
// long display costs neither a system call nor a precise clock reading a
// line. Reset when a display starts and after every prompt.
constexpr long long kQuietLookNanos = 1000000;

// Returns the waiting local key without taking it, -1 when none (or the keyboard was just found empty).
int LookAtLocalKeys() {
  if (paging.displayRunning && paging.lastQuietLook >= 0 && CoarseMonotonicNanos() - paging.lastQuietLook < kQuietLookNanos) return -1;
  const int key = PeekLocalKey();
  paging.lastQuietLook = key < 0 && paging.displayRunning ? CoarseMonotonicNanos() : -1;
  return key;
}

// Returns what PeekInput would, asking the caller's line alone when the local keyboard was just found empty.
int PeekAfterLocalLook(bool localSeenEmpty) {
  if (!localSeenEmpty) return PeekInput();
  const int byte = PeekCallerByte();
  return byte < 0 ? 0 : byte;
}

// In non-stop mode: takes the keys waiting on either side; returns the one taken last (0 when none).
int SwallowWaitingKey(bool localSeenEmpty) {
  if (PeekAfterLocalLook(localSeenEmpty) == 0) return 0;
  int taken = 0;
  if (LocalKeyWaiting()) taken = TakeLocalKey();
  if (CallerByteWaiting()) taken = TakeCallerByte();
  return taken;
}

// Between two pieces of a file: takes a waiting key; returns true when it was Ctrl-K or Ctrl-X.
bool AbortKeyTaken(bool localSeenEmpty) {
  if (PeekAfterLocalLook(localSeenEmpty) == 0) return false;
  int taken = 0;
  if (LocalKeyWaiting()) {
    taken = TakeLocalKey();
    // In non-stop mode only an abort key lets the caller's line be looked at too.
    if (paging.nonStop && !IsAbortKey(taken)) return false;
  }
  if (CallerByteWaiting()) taken = TakeCallerByte();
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
      paging.stopRequested = true;
      paging.nonStop = false;
      break;
    case 'C':
      paging.nonStop = true;
      break;
    case 'R':
      paging.redisplayRequested = true;
      break;
    default:
      break;
  }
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
  if (LookAtLocalKeys() >= 0 || PeekCallerByte() >= 0) return false;
  long long lines = 0;
  for (const char* at = rest.data(); (at = static_cast<const char*>(std::memchr(at, '\n', rest.end() - at))); ++at)
    ++lines;
  const int pageLength = door.caller.pageLength;
  if (!paging.nonStop && (pageLength <= 0 || paging.lineCount + lines >= pageLength)) return false;
  SendToCaller(rest);
  LocalWrite(rest);
  if (lines > 0) {
    paging.lineCount = pageLength > 0 ? static_cast<int>((paging.lineCount + lines) % pageLength) : 0;
    paging.localQuietAtLastCheck = true;
  }
  return true;
}

}  // namespace

std::string_view MorePromptText(bool graphics) { return graphics ? kMoreGraphics : kMorePlain; }

std::string_view PressAnyKeyText(bool graphics) { return graphics ? kAnyKeyGraphics : kAnyKeyPlain; }

void PagingCheck() {
  ++paging.lineCount;
  const int waiting = LookAtLocalKeys();
  paging.localQuietAtLastCheck = waiting < 0;
  if (waiting >= 0 && IsOutputSysopKey(waiting)) PollKey();
  if (paging.lineCount < door.caller.pageLength) return;
  paging.lineCount = 0;
  if (door.caller.pageLength == 0) paging.nonStop = true;
  if (paging.nonStop && IsAbortKey(SwallowWaitingKey(waiting < 0))) paging.nonStop = false;
  if (paging.nonStop) return;
  door.idleStart = SecondsNow();
  if (!paging.moreEnabled) return;
  paging.localQuietAtLastCheck = false;
  paging.lastQuietLook = -1;
  ShowConsoleCursor(true);
  if (paging.pausePrompt == PausePrompt::PressAnyKey) {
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
  paging.lastQuietLook = -1;
  paging.displayRunning = true;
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
  paging.stopRequested = false;
  paging.nonStop = false;
  paging.moreEnabled = true;
  paging.lineCount = 0;
  ShowConsoleCursor(false);

  // The one record buffer of the whole display.
  RecordReader records(fd);
  bool aborted = false;
  for (long long b = 1; b <= blocks && !aborted;) {
    if (paging.stopRequested) break;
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
          paging.moreEnabled = false;
        } else if (piece[0] == '@') {
          piece[0] = '\0';
          paging.pausePrompt = PausePrompt::PressAnyKey;
        } else {
          paging.pausePrompt = PausePrompt::More;
        }
      }
      // The caller gets the file's own bytes, its clear-screen code included.
      SendToCaller(std::string_view(piece, pieceLength));
      if (clearCode) {
        std::memset(clearCode, 0, 4);
        // Lines 1-23 only, as the caller's ESC [2J clears the caller's screen: the status lines stay.
        ClearConversationArea();
      }
      LocalWrite(std::string_view(piece, pieceLength));
      bool localSeenEmpty;
      if (end) {
        PagingCheck();
        localSeenEmpty = paging.localQuietAtLastCheck;
      } else {
        // A piece cut at a block's end: the terminal is asked no more often than at a line's end.
        localSeenEmpty = LookAtLocalKeys() < 0;
      }
      if (paging.redisplayRequested) {
        paging.redisplayRequested = false;
        records.Forget();
        b = 1;
        restarted = true;
        break;
      }
      if (paging.pausePrompt != PausePrompt::PressAnyKey && AbortKeyTaken(localSeenEmpty)) {
        paging.lineCount = 0;
        NewLines(1);
        aborted = true;
        break;
      }
      if (paging.stopRequested) break;
    }
    if (!restarted) ++b;
  }
  close(fd);
  paging.displayRunning = false;
  paging.moreEnabled = false;
  paging.stopRequested = false;
  DrawStatus(StatusView::Normal);
  ShowConsoleCursor(true);
  paging.pausePrompt = PausePrompt::More;
  paging.redisplayRequested = false;
  NewLines(1);
}

void PagingCountLine() { ++paging.lineCount; }

void PagingCountLineQuietly() {
  if (++paging.lineCount >= door.caller.pageLength) paging.lineCount = 0;
}

bool PagingMoreEnabled() { return paging.moreEnabled; }

void PagingEnableMore(bool enabled) { paging.moreEnabled = enabled; }

bool PagingNonStop() { return paging.nonStop; }

int PagingLineCount() { return paging.lineCount; }

PausePrompt PagingPausePrompt() { return paging.pausePrompt; }

void PagingStartCall() {
  paging.lineCount = 0;
  OutputOnLineBreak(PagingCheck);
}

void PagingReset() { paging = PagingState{}; }
