// The local console on any bytes. Byte by byte, its character output keeps
// the cursor on the screen, with or without the conversation limit. Through
// the door's local output, text stays in lines 1-23: the status lines 24-25
// never change and the cursor never reaches them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "door/session/output.h"
#include "door/console/screen.h"

namespace {

bool OnScreen(CursorPosition cursor, int lastLine) {
  return cursor.line >= 1 && cursor.line <= lastLine && cursor.column >= 1 && cursor.column <= kScreenColumns;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ConsoleReset();
  const unsigned mode = data[0] % 3;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode < 2) {
    // The bare character output; mode 1 lets sequences reach all 25 lines.
    if (mode == 1) LiftConversationLimit();
    for (char byte : text) {
      ConsoleWriteByte(static_cast<unsigned char>(byte));
      if (!OnScreen(ConsoleCursor(), kScreenLines)) abort();
      if (consoleScreen.limited != (mode == 0)) abort();  // no byte changes the limit
    }
    return 0;
  }
  // Status lines with content of their own, so that any change to them shows.
  ClearConsoleLines(24, 25, kStatusAttribute);
  for (int column = 1; column <= kScreenColumns; ++column) {
    PutConsoleGlyph(24, column, static_cast<unsigned char>('A' + column % 26));
    PutConsoleGlyph(25, column, static_cast<unsigned char>('a' + column % 26));
  }
  ScreenCell status[2][kScreenColumns];
  std::memcpy(status, consoleScreen.cells[kConversationLines], sizeof status);
  // Written in pieces of up to 7 bytes, so that sequences are cut between writes.
  for (size_t at = 0; at < text.size(); at += 7) {
    const CursorPosition cursor = LocalWrite(text.substr(at, 7));
    if (!OnScreen(cursor, kConversationLines) || !OnScreen(ConsoleCursor(), kConversationLines)) abort();
    if (std::memcmp(status, consoleScreen.cells[kConversationLines], sizeof status) != 0) abort();
  }
  return 0;
}
