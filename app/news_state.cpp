#include "app/news_state.h"

#include "app/web_publish.h"

#include "door/port/port.h"
#include "door/session/door_state.h"

NewsState news;

void ResetNewsState() { news = NewsState{}; }

void ResetProgramState() {
  ResetNewsState();
  ResetWebOutput();
  ResetDoorState();
  // The port layer resets the layers below it.
  ResetPort();
}
