#include "app/news_state.h"

#include "app/web_publish.h"

#include "door/host/host_state.h"

NewsState news;

void ResetNewsState() { news = NewsState{}; }

void ResetProgramState() {
  ResetNewsState();
  ResetWebOutput();
  ResetHost();
}
