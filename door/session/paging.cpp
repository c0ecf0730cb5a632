#include "door/session/paging.h"

#include "door/session/door_state.h"

void PagingCheck() {
  // Only the count for now: the sysop's keys during output and the pause at
  // page boundaries come with the paged file display.
  ++door.lineCount;
}
