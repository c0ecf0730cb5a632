#include "app/news_state.h"

#include "app/web_publish.h"

#include "door/console/keyboard.h"
#include "door/console/renderer.h"
#include "door/console/screen.h"
#include "door/port/port.h"
#include "door/session/chat.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/paging.h"
#include "door/session/status.h"
#include "door/system/clock.h"

NewsState news;

void ResetNewsState() { news = NewsState{}; }

void ResetProgramState() {
  ResetNewsState();
  ResetWebOutput();
  ResetDoorState();
  StatusReset();
  ChatReset();
  PagingReset();
  InputReset();
  ConsoleReset();
  RendererReset();
  KeyboardReset();
  ClockReset();
  ResetPort();
}
