/*
 * Turns bytes from the caller and keys from the sysop into one stream of input, while keeping the
 * call within its idle and time limits. PollKey looks once without blocking, WaitForKey repeats it
 * with a bounded wait between looks, and InputLine builds an edited line from the keys. Each poll
 * also runs the time check, so asking for a key can end the program. InputStartCall comes before a
 * call's first poll, and FreezeStart before its FreezeEnd.
 */
#include "door/session/input.h"

#include <poll.h>

#include "door/console/keyboard.h"
#include "door/console/renderer.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/output.h"
#include "door/session/screen_colours.h"
#include "door/session/status.h"
#include "door/system/clock.h"
#include "door/system/numbers.h"

namespace {

constexpr int kIdleLimitSeconds = 240;
constexpr int kMostKeySources = 3;

struct TimeChecks {
  // Moves from NotArmed to Armed to Given, and goes back only when a call starts or the unit is
  // reset.
  TimeWarning warning = TimeWarning::NotArmed;
  int32_t freezeStart = 0;  // when the current time freeze began
  int32_t checkedAt = 0;    // the seconds value of the last time check
};

TimeChecks timeChecks;
void (*whileWaiting)() = nullptr;

int CapitalUnlessMixed(int key) {
  if (!door.mixedCase && !door.chatActive && key >= 'a' && key <= 'z') return key - 32;
  return key;
}

// Fills sources with what a wait for a key blocks on; returns how many there are.
int KeySources(pollfd (&sources)[kMostKeySources]) {
  // Negative descriptors are left out; with a count of 0, poll merely waits out its timeout.
  int count = 0;
  if (KeyboardDevice() >= 0) sources[count++] = {KeyboardDevice(), POLLIN, 0};
  // The port's receive thread makes this readable when the caller's bytes or a hang-up arrive.
  if (CallerWakeFd() >= 0) sources[count++] = {CallerWakeFd(), POLLIN, 0};
  // The line itself too: the key is taken here as soon as it lands, one thread's wake-up sooner.
  if (CallerArrivalFd() >= 0) sources[count++] = {CallerArrivalFd(), POLLIN, 0};
  return count;
}

}  // namespace

// Halves round to the even minute: 30 allowed, 0 extra and 90 seconds gone give 28.5, hence 28.
int MinutesLeftAt(int allowed, int extra, int32_t elapsedSeconds) {
  return static_cast<int>(RoundHalfEven(extra + allowed - elapsedSeconds / 60.0));
}

int PollKey() {
  RefreshClock();
  CheckTime();
  // The caller's bytes come first; local keys wait until the line is quiet.
  if (CallerByteWaiting()) {
    int byte = TakeCallerByte();
    // A zero byte counts as no key, since 0 is what callers read as "nothing yet".
    if (byte <= 0) return 0;
    return CapitalUnlessMixed(byte);
  }
  if (!LocalKeyWaiting()) return 0;
  int key = TakeLocalKey();
  // A sysop key's action runs here, inside the poll, and its result stands in for the key.
  if (const SysopKeyAction action = SysopKeyActionOf(key)) return action();
  return CapitalUnlessMixed(key);
}

// Looks at the local key first, the reverse of PollKey, and reports local keys above 255 as 0.
int PeekInput() {
  int key = PeekLocalKey();
  if (key >= 0) return key < 256 ? key : 0;
  int byte = PeekCallerByte();
  return byte < 0 ? 0 : byte;
}

void WaitForKeyOrSecond() {
  if (LocalKeyWaiting() || CallerByteWaiting()) return;
  // Pending output must go out before blocking, or either side could sit without the prompt.
  ShowBothSides();
  if (whileWaiting) whileWaiting();
  pollfd sources[kMostKeySources];
  const auto count = static_cast<nfds_t>(KeySources(sources));
  int escape = KeyboardMillisToTimeout();
  if (escape >= 0) {
    // An ESC waits for the rest of its sequence in real time, test clock or not.
    poll(sources, count, escape);
    return;
  }
  if (TestClockOn()) {
    if (poll(sources, count, 0) <= 0) ClockSleep(ClockMillisToNextSecond());
    return;
  }
  poll(sources, count, ClockMillisToNextSecond());
}

int WaitForKey(IdleCheck idle) {
  int key = PollKey();
  while (key == 0) {
    if (idle == IdleCheck::On) CheckIdle();
    WaitForKeyOrSecond();
    key = PollKey();
  }
  return key;
}

// The buffer's size on entry is the most characters accepted; on return it holds the answer
// without trailing blanks.
void InputLine(std::string& buffer) {
  PrintIfGraphics(kWhite);
  const size_t most = buffer.size();
  // The idle limit counts from here; typing does not restart it.
  door.idleStart = SecondsNow();
  size_t typed = 0;
  for (;;) {
    int key = WaitForKey(IdleCheck::On);
    if (key == kStatusChanged) {
      PrintIfGraphics(kWhite);
      continue;
    }
    if (key == kKeyEnter) break;
    if (key == kKeyBackspace) {
      if (typed > 0) {
        EraseBack(1);
        --typed;
        // Blanking the erased place lets the final trim drop it.
        buffer[typed] = ' ';
      }
      continue;
    }
    if (key >= 32 && key <= 126 && typed < most) {
      char typedChar = static_cast<char>(key);
      if (!door.mixedCase && typedChar >= 'a' && typedChar <= 'z') typedChar = static_cast<char>(typedChar - 32);
      buffer[typed++] = typedChar;
      LocalWrite(std::string(1, typedChar));
      SendByteToCaller(static_cast<unsigned char>(typedChar));
    }
  }
  if (!buffer.empty() && buffer.back() == '\0') buffer.back() = ' ';
  size_t end = buffer.find_last_not_of(' ');
  buffer.erase(end == std::string::npos ? 0 : end + 1);
  NewLines(1);
}

void CheckIdle() {
  // Exactly 240 seconds still passes; 241 ends the call.
  if (SecondsNow() - door.idleStart > kIdleLimitSeconds) {
    PrintIfGraphics(kRed);
    PrintLineWithBell("\r\n\r\nNo Response In 4 Minutes!");
    PrintIfGraphics(kYellow);
    PauseCall(2);
    DoorExit();
  }
  CheckTime();
}

void CheckTime() {
  // During a chat minutesLeft keeps its last value.
  if (door.chatActive) return;
  if (!door.localOnly && timeChecks.warning == TimeWarning::NotArmed) timeChecks.warning = TimeWarning::Armed;
  timeChecks.checkedAt = SecondsNow();
  door.minutesLeft =
      MinutesLeftAt(door.caller.minutesAllowed, door.extraMinutes, timeChecks.checkedAt - door.doorStart);
  // Rounding ends the call up to half a minute early: 30 minutes allowed and 1770 seconds gone
  // leave 0.5, which becomes 0.
  if (door.minutesLeft <= 0) {
    PrintIfGraphics(kRed);
    PrintText("\r\n\r\nYour Time Has Expired!\r\n");
    PrintIfGraphics(kYellow);
    DoorExit();
  }
  if (door.minutesLeft <= 5 && timeChecks.warning == TimeWarning::Armed) {
    timeChecks.warning = TimeWarning::Given;
    PrintText("\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n");
  }
}

void FreezeStart() { timeChecks.freezeStart = SecondsNow(); }

// Credits the frozen time before checking, so the pause itself cannot expire the call. With no
// extra minutes, 200 seconds frozen adds 3.
void FreezeEnd() {
  door.extraMinutes =
      static_cast<int>(RoundHalfEven(door.extraMinutes + (SecondsNow() - timeChecks.freezeStart) / 60.0));
  CheckTime();
}

TimeWarning TimeWarningState() { return timeChecks.warning; }

int32_t TimeCheckedAt() { return timeChecks.checkedAt; }

void InputStartCall(int32_t start) {
  timeChecks.warning = TimeWarning::NotArmed;
  timeChecks.checkedAt = start;
}

void InputWhileWaiting(void (*work)()) { whileWaiting = work; }

void InputReset() {
  timeChecks = TimeChecks{};
  whileWaiting = nullptr;
}
