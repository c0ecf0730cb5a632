#include "door/session/output.h"

#include <string>

#include "door/console/screen.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/paging.h"

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kEraseUnit = "\b \b";

}  // namespace

void PrintText(std::string_view text, int beep, int newline) {
  SendToCaller(text);
  LocalWrite(text);
  if (newline == 1) NewLines(1);
  if (beep == 1) SendByteToCaller(7);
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
  ClearConversationArea();
  SendToCaller(door.caller.graphicsMode ? std::string_view("\x1b[2J") : std::string_view("\x0c"));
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
