#include "door/console/screen.h"

#include <algorithm>
#include <cstring>

ScreenCell consoleScreen[kScreenLines][kScreenColumns];
bool consoleLineChanged[kScreenLines];
bool consoleChanged = true;

namespace {

// Where the escape-sequence reader stands.
enum class ReadState : unsigned char { Text, Escape, Sequence };

// Limits past which a sequence is junk: it is read to its end and dropped.
constexpr int kMostParameters = 16;
constexpr int kLargestParameter = 9999;

ReadState readState = ReadState::Text;
int parameters[kMostParameters];
int parameterCount = 0;
bool sequenceBroken = false;  // private marker, intermediate byte, too many or too large parameters

// Colours as ANSI keeps them: DOS colour numbers 0-7 and the flags on top.
int foreground = 7;
int background = 0;
bool bold = false, blink = false, reverse = false, conceal = false;
unsigned char attribute = kPlainAttribute;

CursorPosition cursor;
CursorPosition savedCursor;
bool cursorShown = true;
bool limited = true;

// ANSI colour numbers (red = 1) in DOS order (blue = 1).
constexpr unsigned char kDosColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int LastLine() { return limited ? kConversationLines : kScreenLines; }

void ComputeAttribute() {
  int front = foreground;
  int back = background;
  if (reverse) std::swap(front, back);
  int value = front | (bold ? 0x08 : 0) | (back << 4) | (blink ? 0x80 : 0);
  // Concealed text is drawn in its background colour, intensity dropped, so it cannot be seen.
  if (conceal) value = (value & 0xF0) | back;
  attribute = static_cast<unsigned char>(value);
}

void ResetColours() {
  foreground = 7;
  background = 0;
  bold = blink = reverse = conceal = false;
  ComputeAttribute();
}

void BlankCells(int line, int firstColumn, int lastColumn, unsigned char colour) {
  ScreenCell* row = consoleScreen[line - 1];
  for (int column = firstColumn; column <= lastColumn; ++column) row[column - 1] = {' ', colour};
  consoleLineChanged[line - 1] = true;
}

// The BIOS scroll when output runs off line 25: the whole screen moves up.
void ScrollWholeScreen() {
  std::memmove(consoleScreen[0], consoleScreen[1], sizeof(consoleScreen[0]) * (kScreenLines - 1));
  BlankCells(kScreenLines, 1, kScreenColumns, kPlainAttribute);
  std::fill(consoleLineChanged, consoleLineChanged + kScreenLines, true);
}

void LineFeed() {
  if (cursor.line < kScreenLines) {
    ++cursor.line;
  } else {
    ScrollWholeScreen();
  }
}

void PutGlyph(unsigned char glyph) {
  consoleScreen[cursor.line - 1][cursor.column - 1] = {glyph, attribute};
  consoleLineChanged[cursor.line - 1] = true;
  if (cursor.column < kScreenColumns) {
    ++cursor.column;
  } else {
    cursor.column = 1;
    LineFeed();
  }
}

void ClampCursorToArea() {
  cursor.line = std::clamp(cursor.line, 1, LastLine());
  cursor.column = std::clamp(cursor.column, 1, kScreenColumns);
}

// A count parameter: missing or 0 means 1.
int CountAt(int index) {
  int value = index < parameterCount ? parameters[index] : 0;
  return value == 0 ? 1 : value;
}

void SelectRendition() {
  for (int i = 0; i < parameterCount; ++i) {
    int value = parameters[i];
    if (value == 0) {
      ResetColours();
    } else if (value == 1) {
      bold = true;
    } else if (value == 5) {
      blink = true;
    } else if (value == 7) {
      reverse = true;
    } else if (value == 8) {
      conceal = true;
    } else if (value == 22) {
      bold = false;
    } else if (value == 25) {
      blink = false;
    } else if (value == 27) {
      reverse = false;
    } else if (value == 28) {
      conceal = false;
    } else if (value >= 30 && value <= 37) {
      foreground = kDosColour[value - 30];
    } else if (value == 39) {
      foreground = 7;
    } else if (value >= 40 && value <= 47) {
      background = kDosColour[value - 40];
    } else if (value == 49) {
      background = 0;
    }
    // 23, 24, 26 and anything unknown change nothing a DOS screen can show.
  }
  ComputeAttribute();
}

void EraseDisplay() {
  int last = LastLine();
  switch (parameters[0]) {
    case 0:
      if (cursor.line > last) return;
      BlankCells(cursor.line, cursor.column, kScreenColumns, attribute);
      for (int line = cursor.line + 1; line <= last; ++line) BlankCells(line, 1, kScreenColumns, attribute);
      break;
    case 1:
      for (int line = 1; line < std::min(cursor.line, last + 1); ++line) BlankCells(line, 1, kScreenColumns, attribute);
      if (cursor.line <= last) BlankCells(cursor.line, 1, cursor.column, attribute);
      break;
    case 2:
      for (int line = 1; line <= last; ++line) BlankCells(line, 1, kScreenColumns, attribute);
      cursor = {1, 1};
      break;
    default:
      break;
  }
}

void EraseLine() {
  if (cursor.line > LastLine()) return;
  switch (parameters[0]) {
    case 0:
      BlankCells(cursor.line, cursor.column, kScreenColumns, attribute);
      break;
    case 1:
      BlankCells(cursor.line, 1, cursor.column, attribute);
      break;
    case 2:
      BlankCells(cursor.line, 1, kScreenColumns, attribute);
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
      cursor.line -= CountAt(0);
      ClampCursorToArea();
      break;
    case 'B':
      cursor.line += CountAt(0);
      ClampCursorToArea();
      break;
    case 'C':
      cursor.column += CountAt(0);
      ClampCursorToArea();
      break;
    case 'D':
      cursor.column -= CountAt(0);
      ClampCursorToArea();
      break;
    case 'H':
    case 'f':
      cursor = {CountAt(0), CountAt(1)};
      ClampCursorToArea();
      break;
    case 'J':
      EraseDisplay();
      break;
    case 'K':
      EraseLine();
      break;
    case 's':
      savedCursor = cursor;
      break;
    case 'u':
      cursor = savedCursor;
      ClampCursorToArea();
      break;
    default:
      break;  // other finals mean nothing to a DOS console
  }
}

// A byte outside any escape sequence.
void ActOnText(unsigned char byte) {
  switch (byte) {
    case 0:   // stands in for a file marker: nothing to show
    case 7:   // the bell is the caller's, never the console's
      break;
    case 8:
      if (cursor.column > 1) --cursor.column;
      break;
    case 9:
      cursor.column = std::min(((cursor.column - 1) / 8 + 1) * 8 + 1, kScreenColumns);
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      cursor.column = 1;
      break;
    case 27:
      readState = ReadState::Escape;
      break;
    default:
      PutGlyph(byte);
      break;
  }
}

void StartSequence() {
  readState = ReadState::Sequence;
  parameters[0] = 0;
  parameterCount = 1;
  sequenceBroken = false;
}

void ReadSequenceByte(unsigned char byte) {
  if (byte >= '0' && byte <= '9') {
    int& value = parameters[parameterCount - 1];
    if (sequenceBroken) return;
    value = value * 10 + (byte - '0');
    if (value > kLargestParameter) sequenceBroken = true;
  } else if (byte == ';') {
    if (parameterCount == kMostParameters) {
      sequenceBroken = true;
    } else {
      parameters[parameterCount++] = 0;
    }
  } else if (byte >= 0x20 && byte <= 0x3F) {
    sequenceBroken = true;  // private markers ("?", "=", ...), ":" and intermediates
  } else if (byte >= 0x40 && byte <= 0x7E) {
    readState = ReadState::Text;
    if (!sequenceBroken) RunSequence(byte);
  }
}

}  // namespace

void ConsoleReset() {
  for (int line = 1; line <= kScreenLines; ++line) BlankCells(line, 1, kScreenColumns, kPlainAttribute);
  readState = ReadState::Text;
  ResetColours();
  cursor = {1, 1};
  savedCursor = {1, 1};
  cursorShown = true;
  limited = true;
  consoleChanged = true;
}

void ConsoleWriteByte(unsigned char byte) {
  consoleChanged = true;
  switch (readState) {
    case ReadState::Text:
      ActOnText(byte);
      return;
    case ReadState::Escape:
      if (byte == '[') {
        StartSequence();
        return;
      }
      readState = ReadState::Text;
      // A control byte (ESC included) is acted on; any other byte after ESC is dropped with it.
      if (byte < 0x20) ActOnText(byte);
      return;
    case ReadState::Sequence:
      if (byte < 0x20 || byte >= 0x7F) {
        // A broken sequence must not eat a line end or the text after it.
        readState = ReadState::Text;
        ActOnText(byte);
        return;
      }
      ReadSequenceByte(byte);
      return;
  }
}

void ScrollConversation() {
  std::memmove(consoleScreen[0], consoleScreen[1], sizeof(consoleScreen[0]) * (kConversationLines - 1));
  BlankCells(kConversationLines, 1, kScreenColumns, kPlainAttribute);
  std::fill(consoleLineChanged, consoleLineChanged + kConversationLines, true);
  consoleChanged = true;
}

void ClearConsoleLines(int first, int last, unsigned char colour) {
  first = std::max(first, 1);
  last = std::min(last, kScreenLines);
  for (int line = first; line <= last; ++line) BlankCells(line, 1, kScreenColumns, colour);
  consoleChanged = true;
}

void PutConsoleGlyph(int line, int column, unsigned char glyph) {
  if (line < 1 || line > kScreenLines || column < 1 || column > kScreenColumns) return;
  consoleScreen[line - 1][column - 1].glyph = glyph;
  consoleLineChanged[line - 1] = true;
  consoleChanged = true;
}

ScreenCell ConsoleCell(int line, int column) {
  if (line < 1 || line > kScreenLines || column < 1 || column > kScreenColumns) return {};
  return consoleScreen[line - 1][column - 1];
}

CursorPosition ConsoleCursor() { return cursor; }

void SetConsoleCursor(CursorPosition position) {
  cursor.line = std::clamp(position.line, 1, kScreenLines);
  cursor.column = std::clamp(position.column, 1, kScreenColumns);
  consoleChanged = true;
}

void ShowConsoleCursor(bool shown) {
  cursorShown = shown;
  consoleChanged = true;
}

bool ConsoleCursorShown() { return cursorShown; }

void LiftConversationLimit() { limited = false; }

void LimitToConversation() { limited = true; }

bool ConversationLimited() { return limited; }

unsigned char ConsoleAttribute() { return attribute; }
