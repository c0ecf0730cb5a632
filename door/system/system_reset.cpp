#include "door/system/system_reset.h"

#include "door/system/clock.h"

void ResetSystem() { ClockReset(); }
