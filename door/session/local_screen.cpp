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
