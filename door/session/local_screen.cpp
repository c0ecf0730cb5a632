#include "door/session/local_screen.h"

#include "door/console/renderer.h"
#include "door/console/terminal.h"

CursorPosition LocalWrite(std::string_view text) {
  // With no local console nobody sees the screen, and nothing the caller gets depends on it.
  if (text.empty() || TerminalHasNoConsole()) return ConsoleCursor();
  ConsoleWriteConversation(text);
  ConsoleDrawIfDue();
  return ConsoleCursor();
}

void ClearConversationArea() {
  ClearConsoleLines(1, kConversationLines, ConsoleAttribute());
  SetConsoleCursor({1, 1});
}

void StatusWrite(std::string_view text) {
  if (text.empty()) return;
  CursorPosition at = ConsoleCursor();
  for (char byte : text) {
    // No wrap: what does not fit on the line is cut.
    if (at.column > kScreenColumns) break;
    PutConsoleGlyph(at.line, at.column, static_cast<unsigned char>(byte));
    ++at.column;
  }
  SetConsoleCursor(at);
}
