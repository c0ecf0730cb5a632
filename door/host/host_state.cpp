/*
 * Owns the run's one HostState and clears it before the session.
 */
#include "door/host/host_state.h"

#include "door/session/session.h"

HostState hostState;

void ResetHost() {
  hostState = HostState{};
  ResetSession();
}
