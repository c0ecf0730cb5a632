#include "door/console/screen.h"

#include <algorithm>
#include <cstring>

ConsoleScreen consoleScreen;

namespace {

// The one console, by a short name inside this unit.
ConsoleScreen& screen = consoleScreen;

// ANSI colour numbers (red = 1) in DOS order (blue = 1).
constexpr unsigned char kDosColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int LastLine() { return screen.limited ? kConversationLines : kScreenLines; }

void ComputeAttribute() {
  int front = screen.foreground;
  int back = screen.background;
  if (screen.reverse) std::swap(front, back);
  int value = front | (screen.bold ? 0x08 : 0) | (back << 4) | (screen.blink ? 0x80 : 0);
  // Concealed text is drawn in its background colour, intensity dropped, so it cannot be seen.
  if (screen.conceal) value = (value & 0xF0) | back;
  screen.attribute = static_cast<unsigned char>(value);
}

void ResetColours() {
  screen.foreground = 7;
  screen.background = 0;
  screen.bold = screen.blink = screen.reverse = screen.conceal = false;
  ComputeAttribute();
}

// Marks screen line 1-25 for the renderer to draw again.
void MarkLineChanged(int line) { screen.lineChanged[static_cast<size_t>(line - 1)] = true; }

void BlankCells(int line, int firstColumn, int lastColumn, unsigned char colour) {
  ScreenCell* row = screen.cells[line - 1];
  for (int column = firstColumn; column <= lastColumn; ++column) row[column - 1] = {' ', colour};
  MarkLineChanged(line);
}

// The BIOS scroll when output runs off line 25: the whole screen moves up.
void ScrollWholeScreen() {
  std::memmove(screen.cells[0], screen.cells[1], sizeof(screen.cells[0]) * (kScreenLines - 1));
  BlankCells(kScreenLines, 1, kScreenColumns, kPlainAttribute);
  screen.lineChanged.fill(true);
}

void LineFeed() {
  if (screen.cursor.line < kScreenLines) {
    ++screen.cursor.line;
  } else {
    ScrollWholeScreen();
  }
}

void PutGlyph(unsigned char glyph) {
  screen.cells[screen.cursor.line - 1][screen.cursor.column - 1] = {glyph, screen.attribute};
  MarkLineChanged(screen.cursor.line);
  if (screen.cursor.column < kScreenColumns) {
    ++screen.cursor.column;
  } else {
    screen.cursor.column = 1;
    LineFeed();
  }
}

void ClampCursorToArea() {
  screen.cursor.line = std::clamp(screen.cursor.line, 1, LastLine());
  screen.cursor.column = std::clamp(screen.cursor.column, 1, kScreenColumns);
}

// A count parameter: missing or 0 means 1.
int CountAt(int index) {
  int value = index < screen.parameterCount ? screen.parameters[index] : 0;
  return value == 0 ? 1 : value;
}

void SelectRendition() {
  for (int i = 0; i < screen.parameterCount; ++i) {
    int value = screen.parameters[i];
    if (value == 0) {
      ResetColours();
    } else if (value == 1) {
      screen.bold = true;
    } else if (value == 5) {
      screen.blink = true;
    } else if (value == 7) {
      screen.reverse = true;
    } else if (value == 8) {
      screen.conceal = true;
    } else if (value == 22) {
      screen.bold = false;
    } else if (value == 25) {
      screen.blink = false;
    } else if (value == 27) {
      screen.reverse = false;
    } else if (value == 28) {
      screen.conceal = false;
    } else if (value >= 30 && value <= 37) {
      screen.foreground = kDosColour[value - 30];
    } else if (value == 39) {
      screen.foreground = 7;
    } else if (value >= 40 && value <= 47) {
      screen.background = kDosColour[value - 40];
    } else if (value == 49) {
      screen.background = 0;
    }
    // 23, 24, 26 and anything unknown change nothing a DOS screen can show.
  }
  ComputeAttribute();
}

void EraseDisplay() {
  int last = LastLine();
  switch (screen.parameters[0]) {
    case 0:
      if (screen.cursor.line > last) return;
      BlankCells(screen.cursor.line, screen.cursor.column, kScreenColumns, screen.attribute);
      for (int line = screen.cursor.line + 1; line <= last; ++line)
        BlankCells(line, 1, kScreenColumns, screen.attribute);
      break;
    case 1:
      for (int line = 1; line < std::min(screen.cursor.line, last + 1); ++line)
        BlankCells(line, 1, kScreenColumns, screen.attribute);
      if (screen.cursor.line <= last) BlankCells(screen.cursor.line, 1, screen.cursor.column, screen.attribute);
      break;
    case 2:
      for (int line = 1; line <= last; ++line) BlankCells(line, 1, kScreenColumns, screen.attribute);
      screen.cursor = {1, 1};
      break;
    default:
      break;
  }
}

void EraseLine() {
  if (screen.cursor.line > LastLine()) return;
  switch (screen.parameters[0]) {
    case 0:
      BlankCells(screen.cursor.line, screen.cursor.column, kScreenColumns, screen.attribute);
      break;
    case 1:
      BlankCells(screen.cursor.line, 1, screen.cursor.column, screen.attribute);
      break;
    case 2:
      BlankCells(screen.cursor.line, 1, kScreenColumns, screen.attribute);
      break;
    default:
      break;
  }
}

void RunSequence(unsigned char final) {
  switch (final) {
    case 'm':
      SelectRendition();
      break;
    case 'A':
      screen.cursor.line -= CountAt(0);
      ClampCursorToArea();
      break;
    case 'B':
      screen.cursor.line += CountAt(0);
      ClampCursorToArea();
      break;
    case 'C':
      screen.cursor.column += CountAt(0);
      ClampCursorToArea();
      break;
    case 'D':
      screen.cursor.column -= CountAt(0);
      ClampCursorToArea();
      break;
    case 'H':
    case 'f':
      screen.cursor = {CountAt(0), CountAt(1)};
      ClampCursorToArea();
      break;
    case 'J':
      EraseDisplay();
      break;
    case 'K':
      EraseLine();
      break;
    case 's':
      screen.savedCursor = screen.cursor;
      break;
    case 'u':
      screen.cursor = screen.savedCursor;
      ClampCursorToArea();
      break;
    default:
      break;  // other finals mean nothing to a DOS console
  }
}

// A byte outside any escape sequence.
void ActOnText(unsigned char byte) {
  switch (byte) {
    case 0:  // stands in for a file marker: nothing to show
    case 7:  // the bell is the caller's, never the console's
      break;
    case 8:
      if (screen.cursor.column > 1) --screen.cursor.column;
      break;
    case 9:
      screen.cursor.column = std::min(((screen.cursor.column - 1) / 8 + 1) * 8 + 1, kScreenColumns);
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      screen.cursor.column = 1;
      break;
    case 27:
      screen.readState = ReadState::Escape;
      break;
    default:
      PutGlyph(byte);
      break;
  }
}

// Bytes that ActOnText puts on the screen as glyphs: all but NUL, BEL, BS, TAB, LF, CR and ESC.
constexpr auto kIsGlyph = [] {
  std::array<bool, 256> glyph{};
  glyph.fill(true);
  constexpr size_t kControls[] = {0, 7, 8, 9, 10, 13, 27};
  for (size_t control : kControls) glyph[control] = false;
  return glyph;
}();

// Writes the glyphs of bytes[0..length) that fit on the cursor's line, as
// PutGlyph would one by one; returns how many it wrote (at least one).
size_t PutGlyphRun(const unsigned char* bytes, size_t length) {
  const int column = screen.cursor.column;
  size_t room = static_cast<size_t>(kScreenColumns - column + 1);
  size_t count = 0;
  const size_t most = std::min(length, room);
  while (count < most && kIsGlyph[bytes[count]]) ++count;
  ScreenCell* cell = &screen.cells[screen.cursor.line - 1][column - 1];
  const unsigned char colour = screen.attribute;
  for (size_t i = 0; i < count; ++i) cell[i] = {bytes[i], colour};
  MarkLineChanged(screen.cursor.line);
  if (count == room) {
    screen.cursor.column = 1;
    LineFeed();
  } else {
    screen.cursor.column = column + static_cast<int>(count);
  }
  return count;
}

// Scrolls the conversation area once the cursor has left it, the cursor going to line 23, column 1.
void KeepInConversation() {
  if (screen.cursor.line <= kConversationLines) return;
  ScrollConversation();
  SetConsoleCursor({kConversationLines, 1});
}

void StartSequence() {
  screen.readState = ReadState::Sequence;
  screen.parameters[0] = 0;
  screen.parameterCount = 1;
  screen.sequenceBroken = false;
}

void ReadSequenceByte(unsigned char byte) {
  if (byte >= '0' && byte <= '9') {
    int& value = screen.parameters[screen.parameterCount - 1];
    if (screen.sequenceBroken) return;
    value = value * 10 + (byte - '0');
    if (value > kLargestParameter) screen.sequenceBroken = true;
  } else if (byte == ';') {
    if (screen.parameterCount == kMostParameters) {
      screen.sequenceBroken = true;
    } else {
      screen.parameters[screen.parameterCount++] = 0;
    }
  } else if (byte >= 0x20 && byte <= 0x3F) {
    screen.sequenceBroken = true;  // private markers ("?", "=", ...), ":" and intermediates
  } else if (byte >= 0x40 && byte <= 0x7E) {
    screen.readState = ReadState::Text;
    if (!screen.sequenceBroken) RunSequence(byte);
  }
}

}  // namespace

void ScreenReset() { screen = ConsoleScreen{}; }

void ConsoleWriteByte(unsigned char byte) {
  screen.changed = true;
  switch (screen.readState) {
    case ReadState::Text:
      ActOnText(byte);
      return;
    case ReadState::Escape:
      if (byte == '[') {
        StartSequence();
        return;
      }
      screen.readState = ReadState::Text;
      // A control byte (ESC included) is acted on; any other byte after ESC is dropped with it.
      if (byte < 0x20) ActOnText(byte);
      return;
    case ReadState::Sequence:
      if (byte < 0x20 || byte >= 0x7F) {
        // A broken sequence must not eat a line end or the text after it.
        screen.readState = ReadState::Text;
        ActOnText(byte);
        return;
      }
      ReadSequenceByte(byte);
      return;
  }
}

void ConsoleWriteConversation(std::string_view text) {
  if (text.empty()) return;
  screen.changed = true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t length = text.size();
  for (size_t at = 0; at < length;) {
    // One byte moves the cursor down at most one line, so this test before each keeps it inside.
    KeepInConversation();
    if (screen.readState == ReadState::Text && kIsGlyph[bytes[at]]) {
      at += PutGlyphRun(bytes + at, length - at);
    } else {
      ConsoleWriteByte(bytes[at]);
      ++at;
    }
  }
  KeepInConversation();
}

void ScrollConversation() {
  std::memmove(screen.cells[0], screen.cells[1], sizeof(screen.cells[0]) * (kConversationLines - 1));
  BlankCells(kConversationLines, 1, kScreenColumns, kPlainAttribute);
  std::fill(screen.lineChanged.begin(), screen.lineChanged.begin() + kConversationLines, true);
  screen.changed = true;
}

void ClearConsoleLines(int first, int last, unsigned char attribute) {
  first = std::max(first, 1);
  last = std::min(last, kScreenLines);
  for (int line = first; line <= last; ++line) BlankCells(line, 1, kScreenColumns, attribute);
  screen.changed = true;
}

void PutConsoleGlyph(int line, int column, unsigned char glyph) {
  if (line < 1 || line > kScreenLines || column < 1 || column > kScreenColumns) return;
  screen.cells[line - 1][column - 1].glyph = glyph;
  MarkLineChanged(line);
  screen.changed = true;
}

ScreenCell ConsoleCell(int line, int column) {
  if (line < 1 || line > kScreenLines || column < 1 || column > kScreenColumns) return {};
  return screen.cells[line - 1][column - 1];
}

CursorPosition ConsoleCursor() { return screen.cursor; }

void SetConsoleCursor(CursorPosition position) {
  screen.cursor.line = std::clamp(position.line, 1, kScreenLines);
  screen.cursor.column = std::clamp(position.column, 1, kScreenColumns);
  screen.changed = true;
}

void ShowConsoleCursor(bool shown) {
  screen.cursorShown = shown;
  screen.changed = true;
}

bool ConsoleCursorShown() { return screen.cursorShown; }

void LiftConversationLimit() { screen.limited = false; }

void LimitToConversation() { screen.limited = true; }

unsigned char ConsoleAttribute() { return screen.attribute; }

bool ConsoleShowsAsGlyph(unsigned char byte) { return kIsGlyph[byte]; }
