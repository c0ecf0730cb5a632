#include "door/session/sysop_keys.h"

#include "door/console/keyboard.h"
#include "door/session/chat.h"
#include "door/session/door_exit.h"
#include "door/session/dos_shell.h"
#include "door/session/door_state.h"
#include "door/session/output.h"
#include "door/session/screen_colours.h"
#include "door/session/status.h"

namespace {

// F8: "Returning You To The BBS", a 2-second pause, then the door exit.
[[noreturn]] void Twit() {
  PrintIfGraphics(kRed);
  PrintLineWithBell("\r\n\r\nReturning You To The BBS");
  PauseCall(2);
  DoorExit();
}

// Draws view on the status lines and tells the poll so.
int ShowStatus(StatusView view) {
  DrawStatus(view);
  return kStatusChanged;
}

constexpr SysopKey kSysopKeys[] = {
    // After a shell or a chat a waiting answer ends as if Enter was typed.
    {kKeyF5, [] {
       DosShell();
       return kKeyEnter;
     }},
    {kKeyF10, [] {
       if (door.chatActive) return 0;
       Chat();
       return kKeyEnter;
     }},
    {kKeyF8, []() -> int { Twit(); }},
    {kKeyCtrlF10, [] { return kKeyCtrlF10; }},  // answers the caller's page: passed on to the prompt
    {kKeyHome, [] { return ShowStatus(StatusView::Normal); }},
    {kKeyEnd, [] { return ShowStatus(StatusView::KeyHelp); }},
    {kKeyPgDn, [] { return ShowStatus(StatusView::CallerInformation); }},
    {kKeyUp, [] {
       door.extraMinutes += 5;
       return 0;
     }},
    {kKeyDown, [] {
       door.extraMinutes -= 5;
       return 0;
     }},
};

}  // namespace

const SysopKey* FindSysopKey(int key) {
  for (const SysopKey& row : kSysopKeys)
    if (row.key == key) return &row;
  return nullptr;
}
