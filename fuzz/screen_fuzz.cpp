// The local console on any bytes. Byte by byte, its character output keeps
// the cursor on the screen, with or without the conversation limit. Through
// the door's local output, text stays in lines 1-23: the status lines 24-25
// never change, the cursor never reaches them, and the text lands as it would
// byte by byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "door/console/screen.h"
#include "door/session/output.h"
#include "tests/screen_reference.h"

namespace {

bool OnScreen(CursorPosition cursor, int lastLine) {
  return cursor.line >= 1 && cursor.line <= lastLine && cursor.column >= 1 && cursor.column <= kScreenColumns;
}

bool SameScreen(const ConsoleScreen& a, const ConsoleScreen& b) {
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.lineChanged == b.lineChanged &&
         a.cursor.line == b.cursor.line && a.cursor.column == b.cursor.column && a.attribute == b.attribute &&
         a.readState == b.readState && a.savedCursor.line == b.savedCursor.line &&
         a.savedCursor.column == b.savedCursor.column;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ScreenReset();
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
  // Written in pieces of up to 7 bytes, so that sequences are cut between writes;
  // beside it the same bytes go one by one into a second screen, which must match.
  ConsoleScreen byteByByte = consoleScreen;
  for (size_t at = 0; at < text.size(); at += 7) {
    const std::string_view piece = text.substr(at, 7);
    const ConsoleScreen written = consoleScreen;
    consoleScreen = byteByByte;
    WriteInConversationByteByByte(piece);
    byteByByte = consoleScreen;
    consoleScreen = written;
    const CursorPosition cursor = LocalWrite(piece);
    if (!OnScreen(cursor, kConversationLines) || !OnScreen(ConsoleCursor(), kConversationLines)) abort();
    if (std::memcmp(status, consoleScreen.cells[kConversationLines], sizeof status) != 0) abort();
    if (!SameScreen(consoleScreen, byteByByte)) abort();
  }
  return 0;
}
