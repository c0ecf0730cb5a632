#include "door/session/output.h"

#include <string>

#include "door/session/door_state.h"
#include "door/session/paging.h"
#include "door/port/port.h"
#include "door/console/renderer.h"
#include "door/console/screen.h"
#include "door/console/terminal.h"

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kEraseUnit = "\b \b";

// Sends text to the caller unless no remote caller is attached.
void SendToCaller(std::string_view text) {
  if (!door.localOnly) PortSendText(text);
}

}  // namespace

void PrintText(std::string_view text, int beep, int newline) {
  SendToCaller(text);
  LocalWrite(text);
  if (newline == 1) NewLines(1);
  if (beep == 1 && !door.localOnly) PortSendByte(7);
}

void NewLines(int count) {
  if (count < 1) count = 1;
  for (int i = 0; i < count; ++i) {
    SendToCaller(kLineBreak);
    LocalWrite(kLineBreak);
    PagingCheck();
  }
}

void PrintIfGraphics(std::string_view text) {
  if (!door.caller.graphicsMode) return;
  SendToCaller(text);
  LocalWrite(text);
}

void EraseBack(int count) {
  if (count < 1) count = 1;
  std::string units;
  units.reserve(kEraseUnit.size() * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) units += kEraseUnit;
  LocalWrite(units);
  SendToCaller(units);
}

void ClearScreen() {
  // Blank in the current colour, as the caller's terminal clears.
  ClearConsoleLines(1, kConversationLines, ConsoleAttribute());
  SetConsoleCursor({1, 1});
  SendToCaller(door.caller.graphicsMode ? std::string_view("\x1b[2J") : std::string_view("\x0c"));
}

CursorPosition LocalWrite(std::string_view text) {
  // With no local console nobody sees the screen, and nothing the caller gets depends on it.
  if (text.empty() || TerminalHasNoConsole()) return ConsoleCursor();
  ConsoleWriteConversation(text);
  ConsoleDrawIfDue();
  return ConsoleCursor();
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
