/*
 * Passes a reset or a call's start on to the session's units in turn, itself writing just three
 * fields of the shared door state.
 */
#include "door/session/session.h"

#include "door/port/port.h"
#include "door/session/chat.h"
#include "door/session/door_state.h"
#include "door/session/dos_shell.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/paging.h"
#include "door/session/status.h"
#include "door/session/sysop_keys.h"
#include "door/system/clock.h"

void ResetSession() {
  ResetDoorState();
  OutputReset();
  StatusReset();
  SysopKeysReset();
  InputReset();
  PagingReset();
  ChatReset();
  DosShellReset();
  // The port layer resets the layers below it.
  ResetPort();
}

void SessionStart() {
  door.doorStart = SecondsNow();
  door.logonClock = TimeOfDayText().substr(0, 5);
  door.mixedCase = false;
  // Takes the stored start time, not a fresh reading, so door.doorStart must be set before this.
  InputStartCall(door.doorStart);
  PagingStartCall();
  ChatStartCall();
  DosShellStartCall();
}
