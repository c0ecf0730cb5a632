#pragma once
// The two ways the door writes on the local console, put together from the
// console's own operations, for tests of the console layer.
#include <string_view>

#include "door/console/renderer.h"
#include "door/console/screen.h"

// Writes text into the conversation area as the door's local output does: into the screen, then a draw when one is due.
inline void ShowOnConsole(std::string_view text) {
  ConsoleWriteConversation(text);
  ConsoleDrawIfDue();
}

// Puts text at the cursor a glyph a column, keeping each cell's colour, as the status lines are written; cut at
// column 80.
inline void PutOnConsole(std::string_view text) {
  CursorPosition at = ConsoleCursor();
  for (char byte : text) {
    if (at.column > kScreenColumns) break;
    PutConsoleGlyph(at.line, at.column++, static_cast<unsigned char>(byte));
  }
  SetConsoleCursor(at);
}
