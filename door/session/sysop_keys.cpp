#include "door/session/sysop_keys.h"

#include <vector>

#include "door/console/keyboard.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/output.h"
#include "door/session/screen_colours.h"
#include "door/session/status.h"

namespace {

struct SysopKey {
  int key;
  SysopKeyAction action;
};

// F8: "Returning You To The BBS", a 2-second pause, then the door exit.
[[noreturn]] int Twit() {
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

constexpr SysopKey kBuiltInKeys[] = {
    {kKeyF8, Twit},
    {kKeyCtrlF10, [] { return kKeyCtrlF10; }},  // answers the caller's page: passed on to the prompt
    {kKeyHome, [] { return ShowStatus(StatusView::Normal); }},
    {kKeyEnd, [] { return ShowStatus(StatusView::KeyHelp); }},
    {kKeyPgDn, [] { return ShowStatus(StatusView::CallerInformation); }},
    {kKeyUp,
     [] {
       door.extraMinutes += 5;
       return 0;
     }},
    {kKeyDown,
     [] {
       door.extraMinutes -= 5;
       return 0;
     }},
};

// The keys the features set for this call, looked at before the built-in ones.
std::vector<SysopKey> featureKeys;

}  // namespace

void SysopKeySet(int key, SysopKeyAction action) {
  for (SysopKey& row : featureKeys)
    if (row.key == key) {
      row.action = action;
      return;
    }
  featureKeys.push_back({key, action});
}

SysopKeyAction SysopKeyActionOf(int key) {
  for (const SysopKey& row : featureKeys)
    if (row.key == key) return row.action;
  for (const SysopKey& row : kBuiltInKeys)
    if (row.key == key) return row.action;
  return nullptr;
}

void SysopKeysReset() { featureKeys.clear(); }
