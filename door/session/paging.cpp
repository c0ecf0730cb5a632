#include "door/session/paging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "door/console/keyboard.h"
#include "door/console/screen.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/record_reader.h"
#include "door/session/sauce_record.h"
#include "door/session/screen_colours.h"
#include "door/session/screen_follower.h"
#include "door/session/shown_text.h"
#include "door/session/status.h"
#include "door/system/clock.h"
#include "door/system/file_operations.h"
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
constexpr std::string_view kClearCode = "\x1b[2J";
// ANSI.SYS homes the cursor on ESC [2J; an xterm-class terminal needs this after it.
constexpr std::string_view kCursorHome = "\x1b[H";

struct PagingState {
  int lineCount = 0;                            // lines written since the last page boundary
  bool moreEnabled = false;                     // a page boundary may pause: only while a file display runs
  PausePrompt pausePrompt = PausePrompt::More;  // which pause a file display's page boundary shows
  bool nonStop = false;                         // output runs on without pauses (the answer C, or a page length of 0)
  bool stopRequested = false;                   // the caller answered N: the file display stops at its next test
  bool redisplayRequested = false;              // the caller answered R: the file display starts again
  bool displayRunning = false;                  // a file display is under way
  long long lastQuietLook = -1;        // steady (tick) nanoseconds when a display last found no local key; -1: look now
  bool localQuietAtLastCheck = false;  // the last paging check found no local key and did not wait
  ShownText shown;                     // what the running file display has put on the caller's screen
  ScreenFollower* follower = nullptr;  // the running file display's, readied while a MORE prompt waits
  // A non-stop display's last rows, still being followed when it ended, and
  // the file they are read from: counted when the count next matters, so the
  // prompt after the display does not wait for them.
  std::unique_ptr<ScreenFollower> followingOn;
  int followingOnFile = -1;
};

PagingState paging;

// Ends what a display left to follow, uncounted.
void DropFollowingOn() {
  paging.followingOn.reset();
  if (paging.followingOnFile >= 0) close(paging.followingOnFile);
  paging.followingOnFile = -1;
}

void CountRowsSent(long long rows);

// Counts the rows a display left to follow, if any, as the display would have.
void CountRowsFollowedOn() {
  if (!paging.followingOn) return;
  FollowedScreen followed;
  if (paging.followingOn->TakeBack(followed)) CountRowsSent(followed.rows);
  DropFollowingOn();
}

// The scan codes of the sysop's keys that may act while output runs: Home, End, PgDn, PgUp, F1-F10.
bool IsOutputSysopKey(int key) {
  if (key == kKeyHome || key == kKeyEnd || key == kKeyPgDn || key == kKeyPgUp) return true;
  return key >= kKeyF1 && key <= kKeyF1 + 9;
}

bool IsAbortKey(int key) { return key == kKeyCtrlK || key == kKeyCtrlX; }

// Removes a prompt of width characters from both screens and goes back to yellow.
void ErasePrompt(int width) {
  if (door.caller.graphicsMode) PrintIfGraphics("\x1b[" + std::to_string(width) + "D\x1b[K");
  else EraseBack(width);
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
  if (paging.displayRunning && paging.lastQuietLook >= 0 &&
      CoarseMonotonicNanos() - paging.lastQuietLook < kQuietLookNanos)
    return -1;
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
  // The prompt goes first; the caller reads it meanwhile, and a C then finds the thread ready.
  if (paging.follower) {
    ShowBothSides();
    paging.follower->Prepare();
  }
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

// After a prompt inside a file display: the display's own colours again, which
// the prompt's replaced; a display that ends or starts over stays in the
// prompt's yellow.
void ResumeDisplayColours(const ShownColours& before) {
  if (paging.stopRequested || paging.redisplayRequested) {
    ShownTextTake(paging.shown, kYellow);
    return;
  }
  const std::string sequence = ShownColoursSequence(before);
  if (sequence != kYellow) PrintIfGraphics(sequence);
}

// Adds rows that a record's bytes ended to the page count, as the checks
// between its pieces would have.
void CountRowsSent(long long rows) {
  if (rows <= 0) return;
  const int pageLength = door.caller.pageLength;
  paging.lineCount = pageLength > 0 ? static_cast<int>((paging.lineCount + rows) % pageLength) : 0;
  paging.localQuietAtLastCheck = true;
}

// One display of a file: its records in turn, each sent piece by piece (a
// piece ends at a row's end, a line feed or a wrap past column 80, after a
// clear screen or at the record's end), with the paging check after each row
// and a look for the abort keys between pieces.
class FileDisplay {
 public:
  explicit FileDisplay(int fd) : fd_(fd), records_(fd), follower_(std::make_unique<ScreenFollower>(fd)) {}
  ~FileDisplay() {
    paging.follower = nullptr;
    if (follower_) follower_->Stop();
    Close();
  }
  FileDisplay(const FileDisplay&) = delete;
  FileDisplay& operator=(const FileDisplay&) = delete;

  // Shows the file, from the line break before it to the one after it.
  void Run() {
    Begin();
    for (long long number = 1; number <= recordCount_ && !paging.stopRequested;) {
      const Next next = ShowRecord(number);
      if (next == Next::End) break;
      number = next == Next::Restart ? 1 : number + 1;
    }
    End();
  }

 private:
  // What comes after a piece or a record.
  enum class Next { Piece, Record, Restart, End };

  void Begin() {
    paging.lastQuietLook = -1;
    paging.displayRunning = true;
    NewLines(1);
    RefreshClock();
    CountRecords();
    PrintIfGraphics(kYellow);
    paging.shown = ShownText{};
    ShownTextTake(paging.shown, kYellow);
    paging.stopRequested = false;
    paging.nonStop = false;
    paging.moreEnabled = true;
    paging.lineCount = 0;
    // What an earlier display left to follow counts for nothing now.
    DropFollowingOn();
    ShowConsoleCursor(false);
    KeepCallerQueueShort(true);
    paging.follower = follower_.get();
  }

  void End() {
    paging.follower = nullptr;
    if (paging.nonStop && follower_->HandedOver()) {
      // The rest is counted when the count next matters; the follower keeps the file open till then.
      paging.followingOn = std::move(follower_);
      paging.followingOnFile = std::exchange(fd_, -1);
    } else {
      TakeBackFollowed();
      follower_->Stop();
    }
    KeepCallerQueueShort(false);
    Close();
    paging.displayRunning = false;
    paging.moreEnabled = false;
    paging.stopRequested = false;
    DrawStatus(StatusView::Normal);
    ShowConsoleCursor(true);
    paging.pausePrompt = PausePrompt::More;
    paging.redisplayRequested = false;
    NewLines(1);
  }

  // Takes the number of records, and the valid bytes of the last, from the
  // file's length as it is now, less any SAUCE description at its end.
  void CountRecords() {
    struct stat facts {};
    const long long length = fstat(fd_, &facts) == 0 ? LengthBeforeSauce(fd_, facts.st_size) : 0;
    recordCount_ = length / kRecordBytes;
    lastLength_ = length - kRecordBytes * recordCount_;
    if (lastLength_ > 0) ++recordCount_;
    else lastLength_ = kRecordBytes;
  }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  Next ShowRecord(long long number) {
    const size_t wanted = static_cast<size_t>(number == recordCount_ ? lastLength_ : kRecordBytes);
    // A file that another node shortened meanwhile ends where its data ends.
    const std::span<char> record = records_.Read(number, wanted);
    if (record.empty()) return Next::End;
    for (size_t at = 0; at < record.size();) {
      char* piece = record.data() + at;
      const size_t rest = record.size() - at;
      const long long offset = (number - 1) * kRecordBytes + static_cast<long long>(at);
      if (firstPieceSeen_ && RestOfRecordSent(std::string_view(piece, rest), offset)) return Next::Record;
      TakeBackFollowed();
      if (!firstPieceSeen_) TakeFirstPiece(piece);
      const Stretch stretch = ShownTextScan(paging.shown, std::string_view(piece, rest));
      at += stretch.length;
      const Next next = ShowPiece(piece, stretch);
      if (next != Next::Piece) return next;
    }
    return Next::Record;
  }

  // When no key waits on either side, the caller's line takes it at once and no
  // page boundary can pause within it, sends and shows the rest of a record
  // (which starts at offset in the file) at once and counts its rows as the
  // checks between its pieces would; returns false, having done nothing,
  // otherwise (also when it clears the screen, whose cursor home goes piece by
  // piece). The caller gets the same bytes as piece by piece; a key that
  // arrives meanwhile is seen at the record's end, at most 1024 bytes later.
  // In non-stop mode the follower counts the rows, away from the display's time.
  bool RestOfRecordSent(std::string_view rest, long long offset) {
    if (LookAtLocalKeys() >= 0 || PeekCallerByte() >= 0) return false;
    if (!CallerTakesAtOnce(rest.size())) return false;
    if (paging.nonStop && !ShownTextMayClear(rest)) {
      SendToCaller(rest);
      LocalWrite(rest);
      follower_->Sent(paging.shown, offset, offset + static_cast<long long>(rest.size()));
      return true;
    }
    TakeBackFollowed();
    const int pageLength = door.caller.pageLength;
    if (!paging.nonStop && pageLength <= 0) return false;
    ShownText after = paging.shown;
    long long lines = 0;
    for (std::string_view left = rest; !left.empty();) {
      const Stretch stretch = ShownTextScan(after, left);
      if (stretch.end == StretchEnd::Clear) return false;
      if (stretch.end != StretchEnd::Open) ++lines;
      if (!paging.nonStop && paging.lineCount + lines >= pageLength) return false;
      left.remove_prefix(stretch.length);
    }
    SendToCaller(rest);
    LocalWrite(rest);
    paging.shown = after;
    CountRowsSent(lines);
    return true;
  }

  // What the follower has followed is the display's again, before anything looks at the screen.
  void TakeBackFollowed() {
    FollowedScreen followed;
    if (!follower_->TakeBack(followed)) return;
    paging.shown = followed.shown;
    CountRowsSent(followed.rows);
  }

  Next ShowPiece(char* piece, Stretch stretch) {
    const size_t length = stretch.length;
    // The caller gets the file's own bytes, its clear-screen code included.
    SendToCaller(std::string_view(piece, length));
    const bool clears = stretch.end == StretchEnd::Clear;
    if (clears) SendToCaller(kCursorHome);
    if (clears && !firstClearSeen_ && std::string_view(piece, length).ends_with(kClearCode)) {
      std::memset(piece + length - kClearCode.size(), 0, kClearCode.size());
      // Lines 1-23 only, as the caller's ESC [2J clears the caller's screen: the status lines stay.
      ClearConversationArea();
    }
    firstClearSeen_ = firstClearSeen_ || clears;
    LocalWrite(std::string_view(piece, length));
    bool localSeenEmpty;
    if (stretch.end == StretchEnd::LineEnd || stretch.end == StretchEnd::Wrap) {
      PagingCheck();
      localSeenEmpty = paging.localQuietAtLastCheck;
    } else {
      // A piece cut at a record's end: the terminal is asked no more often than at a line's end.
      localSeenEmpty = LookAtLocalKeys() < 0;
    }
    if (paging.redisplayRequested) {
      paging.redisplayRequested = false;
      records_.Forget();
      return Next::Restart;
    }
    if (paging.pausePrompt != PausePrompt::PressAnyKey && AbortKeyTaken(localSeenEmpty)) {
      // The rest of the row the line still holds goes no further, so the key shows at once on a slow line.
      DropCallerHeldOutput();
      paging.lineCount = 0;
      NewLines(1);
      return Next::End;
    }
    return paging.stopRequested ? Next::End : Next::Piece;
  }

  // Acts on the display's first byte: "{" runs the file without prompts, "@"
  // pauses with press-any-key, each replaced by a NUL.
  void TakeFirstPiece(char* piece) {
    firstPieceSeen_ = true;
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

  int fd_;
  RecordReader records_;                      // the one record buffer of the whole display
  std::unique_ptr<ScreenFollower> follower_;  // what a non-stop display sent whole, followed meanwhile
  long long recordCount_ = 0;
  long long lastLength_ = kRecordBytes;  // the valid bytes of the last record
  bool firstPieceSeen_ = false;          // not looked at again on a redisplay
  bool firstClearSeen_ = false;          // the first clear screen also clears the local conversation area
};

}  // namespace

std::string_view MorePromptText(bool graphics) { return graphics ? kMoreGraphics : kMorePlain; }

std::string_view PressAnyKeyText(bool graphics) { return graphics ? kAnyKeyGraphics : kAnyKeyPlain; }

void PagingCheck() {
  if (paging.followingOn) {
    // While no prompt can come, the output is non-stop and no key waits to be
    // swallowed, a page boundary does nothing, and the count goes on from
    // what the display's rows will add to it.
    if (!paging.moreEnabled && paging.nonStop && LookAtLocalKeys() < 0 && PeekCallerByte() < 0) {
      const int pageLength = door.caller.pageLength;
      paging.lineCount = pageLength > 0 ? (paging.lineCount + 1) % pageLength : 0;
      paging.localQuietAtLastCheck = true;
      return;
    }
    CountRowsFollowedOn();
  }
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
  const ShownColours before = paging.shown.colours;
  if (paging.pausePrompt == PausePrompt::PressAnyKey) {
    PressAnyKey();
  } else {
    MorePrompt();
  }
  if (paging.displayRunning) ResumeDisplayColours(before);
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
  FileDisplay display(fd);
  display.Run();
}

void PagingCountLine() {
  CountRowsFollowedOn();
  ++paging.lineCount;
}

void PagingCountLineQuietly() {
  CountRowsFollowedOn();
  if (++paging.lineCount >= door.caller.pageLength) paging.lineCount = 0;
}

bool PagingMoreEnabled() { return paging.moreEnabled; }

void PagingEnableMore(bool enabled) {
  CountRowsFollowedOn();
  paging.moreEnabled = enabled;
}

bool PagingNonStop() { return paging.nonStop; }

int PagingLineCount() {
  CountRowsFollowedOn();
  return paging.lineCount;
}

PausePrompt PagingPausePrompt() { return paging.pausePrompt; }

void PagingStartCall() {
  DropFollowingOn();
  paging.lineCount = 0;
  OutputOnLineBreak(PagingCheck);
  // What a display left to follow is counted while the caller reads what came after it.
  InputWhileWaiting(CountRowsFollowedOn);
}

void PagingReset() {
  DropFollowingOn();
  paging = PagingState{};
}
