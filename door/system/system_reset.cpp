/*
 * Calls three units' resets; after TemporariesReset, folders are swept for leftovers again.
 */
#include "door/system/system_reset.h"

#include "door/system/clock.h"
#include "door/system/dos_names.h"
#include "door/system/temporaries.h"

void ResetSystem() {
  ClockReset();
  TemporariesReset();
  DosNamesReset();
}
