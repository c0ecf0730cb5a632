#include "door/session/output.h"

#include <string>

#include "door/session/door_exit.h"
#include "door/session/door_state.h"

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kEraseUnit = "\b \b";

// Runs after every line break NewLines writes: the paging check, during a call.
void (*lineBreakCheck)() = nullptr;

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
    if (lineBreakCheck) lineBreakCheck();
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
  // ANSI.SYS homes the cursor on ESC [2J; an xterm-class terminal needs ESC [H for it.
  SendToCaller(door.caller.graphicsMode ? std::string_view("\x1b[2J\x1b[H") : std::string_view("\x0c"));
}

void OutputOnLineBreak(void (*check)()) { lineBreakCheck = check; }

void OutputReset() { lineBreakCheck = nullptr; }
