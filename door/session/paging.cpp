#include "door/session/paging.h"

int lineCount = 0;
int pageLength = 0;

void PagingCheck() {
  // Only the count for now: the sysop's keys during output and the pause at
  // page boundaries come with the paged file display.
  ++lineCount;
}
