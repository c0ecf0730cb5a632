#include "door/session/input.h"

#include <poll.h>

#include "door/session/caller_record.h"
#include "door/system/clock.h"
#include "door/session/door_exit.h"
#include "door/host/door_start.h"
#include "door/console/keyboard.h"
#include "door/system/numbers.h"
#include "door/session/output.h"
#include "door/port/port.h"
#include "door/console/renderer.h"
#include "door/session/status.h"

bool mixedCase = false;
bool chatActive = false;
int extraMinutes = 0;
int minutesLeft = 0;
int32_t idleStart = 0;
int warningState = 0;
int32_t freezeStart = 0;
int32_t timeNow = 0;

namespace {

constexpr int kIdleLimitSeconds = 240;
const char kRed[] = "\x1b[0;1;31m";
const char kYellow[] = "\x1b[0;1;33m";
const char kWhite[] = "\x1b[0;1;37m";

int CapitalUnlessMixed(int key) {
  if (!mixedCase && !chatActive && key >= 'a' && key <= 'z') return key - 32;
  return key;
}

}  // namespace

int MinutesLeftAt(int allowed, int extra, int32_t elapsedSeconds) {
  return static_cast<int>(RoundHalfEven(extra + allowed - elapsedSeconds / 60.0));
}

int PollKey() {
  RefreshClock();
  CheckTime();
  // The caller's bytes come first; local keys wait until the line is quiet.
  if (!localOnly && !PortRxEmpty()) {
    int byte = PortReadByte();
    if (byte <= 0) return 0;
    return CapitalUnlessMixed(byte);
  }
  if (!LocalKeyWaiting()) return 0;
  int key = TakeLocalKey();
  switch (key) {
    case kKeyF5:   // the DOS shell comes with the sysop console
    case kKeyF10:  // the chat comes with the sysop page
      return 0;
    case kKeyF8:
      Twit();
    case kKeyCtrlF10:
      return key;
    case kKeyHome:
      DrawStatus(StatusView::Normal);
      return kStatusChanged;
    case kKeyEnd:
      DrawStatus(StatusView::KeyHelp);
      return kStatusChanged;
    case kKeyPgDn:
      DrawStatus(StatusView::CallerInformation);
      return kStatusChanged;
    case kKeyUp:
      extraMinutes += 5;
      return 0;
    case kKeyDown:
      extraMinutes -= 5;
      return 0;
    default:
      return CapitalUnlessMixed(key);
  }
}

void WaitForKeyOrSecond() {
  if (LocalKeyWaiting() || (!localOnly && !PortRxEmpty())) return;
  ConsoleFlush();
  // The keyboard is the one source to wait on until the serial driver adds the port's device.
  pollfd sources[1];
  int count = 0;
  if (KeyboardDevice() >= 0) sources[count++] = {KeyboardDevice(), POLLIN, 0};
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

void InputLine(std::string& buffer) {
  PrintIfGraphics(kWhite);
  const size_t most = buffer.size();
  idleStart = SecondsNow();
  size_t typed = 0;
  for (;;) {
    int key = PollKey();
    while (key == 0) {
      CheckIdle();
      WaitForKeyOrSecond();
      key = PollKey();
    }
    if (key == kStatusChanged) {
      PrintIfGraphics(kWhite);
      continue;
    }
    if (key == 13) break;
    if (key == 8) {
      if (typed > 0) {
        EraseBack(1);
        --typed;
        buffer[typed] = ' ';
      }
      continue;
    }
    if (key >= 32 && key <= 126 && typed < most) {
      char typedChar = static_cast<char>(key);
      if (!mixedCase && typedChar >= 'a' && typedChar <= 'z') typedChar = static_cast<char>(typedChar - 32);
      buffer[typed++] = typedChar;
      LocalWrite(std::string(1, typedChar));
      if (!localOnly) PortSendByte(static_cast<unsigned char>(typedChar));
    }
  }
  if (!buffer.empty() && buffer.back() == '\0') buffer.back() = ' ';
  size_t end = buffer.find_last_not_of(' ');
  buffer.erase(end == std::string::npos ? 0 : end + 1);
  NewLines(1);
}

void CheckIdle() {
  if (SecondsNow() - idleStart > kIdleLimitSeconds) {
    PrintIfGraphics(kRed);
    PrintText("\r\n\r\nNo Response In 4 Minutes!", 1, 1);
    PrintIfGraphics(kYellow);
    Pause(2);
    DoorExit();
  }
  CheckTime();
}

void CheckTime() {
  if (chatActive) return;
  if (!localOnly && warningState == 0) warningState = 1;
  timeNow = SecondsNow();
  minutesLeft = MinutesLeftAt(callerRecord.minutesAllowed, extraMinutes, timeNow - doorStart);
  if (minutesLeft <= 0) {
    PrintIfGraphics(kRed);
    PrintText("\r\n\r\nYour Time Has Expired!\r\n", 0, 0);
    PrintIfGraphics(kYellow);
    DoorExit();
  }
  if (minutesLeft <= 5 && warningState == 1) {
    warningState = 2;
    PrintText("\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n", 0, 0);
  }
}

void FreezeStart() { freezeStart = SecondsNow(); }

void FreezeEnd() {
  extraMinutes = static_cast<int>(RoundHalfEven(extraMinutes + (SecondsNow() - freezeStart) / 60.0));
  CheckTime();
}
