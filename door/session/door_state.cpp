/*
 * Holds the call state several units share, and resets it wholesale.
 */
#include "door/session/door_state.h"

DoorState door;

void ResetDoorState() { door = DoorState{}; }
