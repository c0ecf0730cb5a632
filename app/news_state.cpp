/*
 * Holds the one shared state object, reset whole by assigning a default-constructed value.
 */
#include "app/news_state.h"

NewsState news;

void ResetNewsState() { news = NewsState{}; }
