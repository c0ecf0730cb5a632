/*
 * Calls the separate units' resets in turn, the host's last, and switches the portable-only SHA-1
 * setting off between them.
 */
#include "app/application.h"

#include "app/conference_lock.h"
#include "app/conference_menu.h"
#include "app/name_uuid.h"
#include "app/news_builder.h"
#include "app/news_state.h"
#include "app/web_publish.h"
#include "door/host/host_state.h"

void ResetApplication() {
  ResetNewsState();
  ResetConferenceMenu();
  ResetConferenceLocks();
  ResetNewsBuilder();
  ResetWebOutput();
  Sha1PortableOnly(false);
  ResetHost();
}
