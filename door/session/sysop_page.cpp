#include "door/session/sysop_page.h"
#include "door/session/screen_colours.h"

#include "door/console/keyboard.h"
#include "door/console/renderer.h"
#include "door/session/chat.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/paging.h"

namespace {

constexpr int kTonePairs = 15;
// One tick of the PC's clock, 1/18.2 second.
constexpr int kToneMillis = 55;

// The line that shows the sysop how to answer, on the local screen only.
std::string AnswerHint() {
  if (door.caller.graphicsMode)
    return "\x1b[0;1;37m" + door.sysopName + "\x1b[1;33;40m, Press [\x1b[31mCtrl F10\x1b[33m] To Answer Page\r\n";
  return door.sysopName + ", Press [Ctrl F10] To Answer Page\r\n";
}

}  // namespace

void PageTones() {
  // The terminal has one bell, not two tones: one ring for each pair.
  for (int pair = 0; pair < kTonePairs; ++pair) {
    ConsoleBell();
    SleepCall(2 * kToneMillis);
  }
}

void PageSysop() {
  NewLines(1);
  LocalWrite(AnswerHint());
  PrintIfGraphics(kGreen);
  PrintLine("\r\n\r\nPage Ends In 30 Seconds.  [CTRL K] To Abort");
  PrintIfGraphics(kYellow);
  PrintText("Paging Sysop .");
  for (int pass = 1; pass <= kPagePasses; ++pass) {
    const int key = PollKey();
    if (key == kKeyCtrlK) {
      NewLines(2);
      return;
    }
    if (key == kKeyCtrlF10) {
      NewLines(1);
      Chat();
      NewLines(2);
      return;
    }
    SendToCaller(".\a");
    if (door.caller.pageBell && pass % 2 == 0) PageTones();
    else PauseCall(1);
    LocalWrite(".");
  }
  NewLines(2);
  PrintIfGraphics(kGreen);
  PrintLine(door.sysopName + " is not in at the moment.");
  PrintIfGraphics(kYellow);
  NewLines(1);
  if (!door.caller.expertMode) PressAnyKey();
}
