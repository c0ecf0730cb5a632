#include "app/news_state.h"

#include "app/web_publish.h"

#include "door/session/session.h"

NewsState news;

void ResetNewsState() { news = NewsState{}; }

void ResetProgramState() {
  ResetNewsState();
  ResetWebOutput();
  ResetSession();
}
