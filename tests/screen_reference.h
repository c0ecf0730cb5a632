#pragma once
// The console's conversation writer as its definition states it, for checking
// the fast writer against: shared by the screen test and the screen fuzz target.
#include <string_view>

#include "door/console/screen.h"

// Writes each byte on its own, the cursor brought back into lines 1-23 before each and after the last.
inline void WriteInConversationByteByByte(std::string_view text) {
  auto keepIn = [] {
    if (ConsoleCursor().line <= kConversationLines) return;
    ScrollConversation();
    SetConsoleCursor({kConversationLines, 1});
  };
  for (char byte : text) {
    keepIn();
    ConsoleWriteByte(static_cast<unsigned char>(byte));
  }
  if (!text.empty()) keepIn();
}
