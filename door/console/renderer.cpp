#include "door/console/renderer.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "door/console/cp437.h"
#include "door/console/screen.h"
#include "door/system/os_io.h"

namespace {

constexpr long long kDrawIntervalNanos = 30'000'000;

// Everything the renderer knows of the terminal and of what it shows.
struct RendererState {
  int outputFd = -1;
  int assumedLines = 0;
  int assumedColumns = 0;
  volatile sig_atomic_t terminalLines = kScreenLines;
  int terminalColumns = kScreenColumns;
  // Where the screen lies on the terminal: the first rows show the conversation
  // area from line conversationTop on, and the rows after them, up to shownRows,
  // the status lines. On 25 lines or more that is the screen line for line.
  int conversationTop = 1;
  int conversationRows = kConversationLines;
  int shownRows = kScreenLines;
  // Terminal row of the lowest row that shows anything (0: none), -1 before the
  // first draw on this output. Read by the restore, in a signal handler too.
  volatile sig_atomic_t lowestShownRow = -1;

  // What the terminal shows: valid only while repaintNeeded is false.
  ScreenCell shown[kScreenLines][kScreenColumns];
  bool repaintNeeded = true;
  // Asked for from a signal handler too, so kept apart from repaintNeeded.
  volatile sig_atomic_t repaintRequested = 0;
  int shownAttribute = -1;      // the terminal's colour, -1 when not known
  CursorPosition shownCursor;   // the terminal's cursor, line 0 when not known
  int shownCursorVisible = -1;  // -1 when not known
  long long lastDrawNanos = 0;
  std::string drawing;
};

RendererState renderer;

// ANSI colour numbers of the DOS colours (the mapping is its own inverse).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int value) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (length > 0) out += digits[--length];
}

void MoveTo(int line, int column) {
  renderer.drawing += "\x1b[";
  AppendNumber(renderer.drawing, line);
  renderer.drawing += ';';
  AppendNumber(renderer.drawing, column);
  renderer.drawing += 'H';
  renderer.shownCursor = {line, column};
}

void SetColour(unsigned char attribute) {
  int front = attribute & 0x07;
  renderer.drawing += "\x1b[0;";
  AppendNumber(renderer.drawing, (attribute & 0x08 ? 90 : 30) + kAnsiColour[front]);
  renderer.drawing += ';';
  AppendNumber(renderer.drawing, 40 + kAnsiColour[(attribute >> 4) & 0x07]);
  if (attribute & 0x80) renderer.drawing += ";5";
  renderer.drawing += 'm';
  renderer.shownAttribute = attribute;
}

void ReadTerminalSize() {
  int lines = renderer.assumedLines;
  int columns = renderer.assumedColumns;
  if (lines <= 0 || columns <= 0) {
    winsize size{};
    if (ioctl(renderer.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      lines = size.ws_row;
      columns = size.ws_col;
    } else {
      lines = kScreenLines;
      columns = kScreenColumns;
    }
  }
  if (lines != renderer.terminalLines || columns != renderer.terminalColumns) renderer.repaintNeeded = true;
  renderer.terminalLines = lines;
  renderer.terminalColumns = columns;
}

// Writes the drawing out; a terminal that has gone away is drawn on no more.
void WriteDrawing() {
  if (!WriteAll(renderer.outputFd, renderer.drawing.data(), renderer.drawing.size())) renderer.outputFd = -1;
  renderer.drawing.clear();
}

// Returns true when screen line holds nothing but plain blanks.
bool LineIsBlank(int line) {
  constexpr ScreenCell kBlank{};
  const ScreenCell* row = consoleScreen.cells[line - 1];
  return std::all_of(row, row + kScreenColumns, [&](const ScreenCell& cell) { return cell == kBlank; });
}

// Returns the screen line shown on terminal row (1 to shownRows).
int LineOfRow(int row) {
  return row <= renderer.conversationRows ? renderer.conversationTop + row - 1
                                          : kScreenLines - (renderer.shownRows - row);
}

// Returns the terminal row that shows screen line, 0 when none does.
int RowOfLine(int line) {
  if (line > kConversationLines) {
    int row = renderer.shownRows - (kScreenLines - line);
    return row > renderer.conversationRows ? row : 0;
  }
  int row = line - renderer.conversationTop + 1;
  return row >= 1 && row <= renderer.conversationRows ? row : 0;
}

// Fits the screen to the terminal's lines; true when that moved what a row shows.
// Fewer than 25 lines keep the status lines on the last two rows and show the
// conversation area from line 1 as long as what it holds and the cursor fit,
// otherwise down to its lowest written line or the cursor, whichever is lower,
// and from the cursor's line when that lies above.
bool ChooseLayout(int lines) {
  int top = 1;
  int rows = kConversationLines;
  int used = kScreenLines;
  if (lines < kScreenLines) {
    used = lines;
    rows = lines - std::min(lines, kScreenLines - kConversationLines);
    int bottom = 0;
    for (int line = kConversationLines; line >= 1 && bottom == 0; --line) {
      if (!LineIsBlank(line)) bottom = line;
    }
    const int cursor = ConsoleCursor().line;
    if (cursor <= kConversationLines) bottom = std::max(bottom, cursor);
    if (rows > 0) {
      top = std::clamp(bottom - rows + 1, 1, kConversationLines - rows + 1);
      // The line being typed on stays in sight even above the last text.
      top = std::min(top, cursor);
    }
  }
  bool moved = top != renderer.conversationTop || rows != renderer.conversationRows || used != renderer.shownRows;
  renderer.conversationTop = top;
  renderer.conversationRows = rows;
  renderer.shownRows = used;
  return moved;
}

// Returns the lowest terminal row whose screen line shows anything, 0 when none does.
int LowestWrittenRow() {
  for (int row = renderer.shownRows; row >= 1; --row) {
    if (!LineIsBlank(LineOfRow(row))) return row;
  }
  return 0;
}

void DrawCells(bool repaint, int columns) {
  for (int rowNumber = 1; rowNumber <= renderer.shownRows; ++rowNumber) {
    const int line = LineOfRow(rowNumber);
    if (!repaint && !consoleScreen.lineChanged[static_cast<size_t>(line - 1)]) continue;
    const ScreenCell* row = consoleScreen.cells[line - 1];
    ScreenCell* shownRow = renderer.shown[line - 1];
    for (int column = 1; column <= columns; ++column) {
      const ScreenCell cell = row[column - 1];
      if (!repaint && cell == shownRow[column - 1]) continue;
      if (renderer.shownCursor.line != rowNumber || renderer.shownCursor.column != column) MoveTo(rowNumber, column);
      if (cell.attribute != renderer.shownAttribute) SetColour(cell.attribute);
      renderer.drawing += Cp437Glyph(cell.glyph);
      shownRow[column - 1] = cell;
      // Autowrap is off, so the last column keeps the cursor where it is.
      if (column < renderer.terminalColumns) {
        ++renderer.shownCursor.column;
      } else {
        renderer.shownCursor.line = 0;
      }
    }
  }
  consoleScreen.lineChanged.fill(false);
}

void DrawCursor(int columns) {
  CursorPosition cursor = ConsoleCursor();
  cursor.line = RowOfLine(cursor.line);
  bool visible = ConsoleCursorShown() && cursor.line > 0 && cursor.column <= columns;
  if (visible && (renderer.shownCursor.line != cursor.line || renderer.shownCursor.column != cursor.column)) {
    MoveTo(cursor.line, cursor.column);
  }
  if (static_cast<int>(visible) != renderer.shownCursorVisible) {
    renderer.drawing += visible ? "\x1b[?25h" : "\x1b[?25l";
    renderer.shownCursorVisible = visible;
  }
}

}  // namespace

void RendererUseOutput(int fd) {
  renderer.outputFd = fd < 0 ? -1 : fd;
  renderer.repaintNeeded = true;
  // Giving the output up keeps what it shows, for the restore that follows.
  if (renderer.outputFd >= 0) renderer.lowestShownRow = -1;
}

void RendererAssumeSize(int lines, int columns) {
  renderer.assumedLines = lines;
  renderer.assumedColumns = columns;
}

int RendererTerminalLines() { return renderer.terminalLines; }

int RendererLowestShownRow() { return renderer.lowestShownRow; }

void RendererRepaintAll() { renderer.repaintRequested = 1; }

void RendererReset() { renderer = RendererState{}; }

void ConsoleFlush() {
  if (renderer.outputFd < 0) return;
  if (renderer.repaintRequested) {
    renderer.repaintRequested = 0;
    renderer.repaintNeeded = true;
  }
  ReadTerminalSize();
  if (!consoleScreen.changed && !renderer.repaintNeeded) return;
  if (ChooseLayout(renderer.terminalLines)) renderer.repaintNeeded = true;
  bool repaint = renderer.repaintNeeded;
  if (repaint) {
    // Autowrap off, so that the bottom-right cell never scrolls the terminal.
    renderer.drawing += "\x1b[?7l\x1b[0m\x1b[2J";
    renderer.shownAttribute = -1;
    renderer.shownCursor = {0, 0};
    renderer.shownCursorVisible = -1;
  }
  int columns = std::min(renderer.terminalColumns, kScreenColumns);
  DrawCells(repaint, columns);
  DrawCursor(columns);
  renderer.repaintNeeded = false;
  consoleScreen.changed = false;
  renderer.lastDrawNanos = MonotonicNanos();
  // A restore that cuts this drawing short must still land below all of it.
  const int lowestRow = LowestWrittenRow();
  renderer.lowestShownRow = std::max(static_cast<int>(renderer.lowestShownRow), lowestRow);
  WriteDrawing();
  renderer.lowestShownRow = lowestRow;
}

void ConsoleDrawIfDue() {
  if (renderer.outputFd < 0) return;
  if (MonotonicNanos() - renderer.lastDrawNanos >= kDrawIntervalNanos) ConsoleFlush();
}

void ConsoleBell() {
  if (renderer.outputFd < 0) return;
  ConsoleFlush();
  if (renderer.outputFd < 0) return;
  static const char kBell = '\a';
  if (!WriteAll(renderer.outputFd, &kBell, 1)) renderer.outputFd = -1;
}
