#include "door/console/renderer.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "door/console/cp437.h"
#include "door/console/screen.h"

namespace {

constexpr long long kDrawIntervalNanos = 30'000'000;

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

// ANSI colour numbers of the DOS colours (the mapping is its own inverse).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

long long MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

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
  drawing += "\x1b[";
  AppendNumber(drawing, line);
  drawing += ';';
  AppendNumber(drawing, column);
  drawing += 'H';
  shownCursor = {line, column};
}

void SetColour(unsigned char attribute) {
  int front = attribute & 0x07;
  drawing += "\x1b[0;";
  AppendNumber(drawing, (attribute & 0x08 ? 90 : 30) + kAnsiColour[front]);
  drawing += ';';
  AppendNumber(drawing, 40 + kAnsiColour[(attribute >> 4) & 0x07]);
  if (attribute & 0x80) drawing += ";5";
  drawing += 'm';
  shownAttribute = attribute;
}

void ReadTerminalSize() {
  int lines = assumedLines;
  int columns = assumedColumns;
  if (lines <= 0 || columns <= 0) {
    winsize size{};
    if (ioctl(outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      lines = size.ws_row;
      columns = size.ws_col;
    } else {
      lines = kScreenLines;
      columns = kScreenColumns;
    }
  }
  if (lines != terminalLines || columns != terminalColumns) repaintNeeded = true;
  terminalLines = lines;
  terminalColumns = columns;
}

// Writes the drawing out; a terminal that has gone away is drawn on no more.
void WriteDrawing() {
  size_t done = 0;
  while (done < drawing.size()) {
    ssize_t written = write(outputFd, drawing.data() + done, drawing.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{outputFd, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else {
      outputFd = -1;
      break;
    }
  }
  drawing.clear();
}

// Returns true when screen line holds nothing but plain blanks.
bool LineIsBlank(int line) {
  constexpr ScreenCell kBlank{};
  const ScreenCell* row = consoleScreen[line - 1];
  return std::all_of(row, row + kScreenColumns, [&](const ScreenCell& cell) { return cell == kBlank; });
}

// Returns the screen line shown on terminal row (1 to shownRows).
int LineOfRow(int row) {
  return row <= conversationRows ? conversationTop + row - 1 : kScreenLines - (shownRows - row);
}

// Returns the terminal row that shows screen line, 0 when none does.
int RowOfLine(int line) {
  if (line > kConversationLines) {
    int row = shownRows - (kScreenLines - line);
    return row > conversationRows ? row : 0;
  }
  int row = line - conversationTop + 1;
  return row >= 1 && row <= conversationRows ? row : 0;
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
  bool moved = top != conversationTop || rows != conversationRows || used != shownRows;
  conversationTop = top;
  conversationRows = rows;
  shownRows = used;
  return moved;
}

// Returns the lowest terminal row whose screen line shows anything, 0 when none does.
int LowestWrittenRow() {
  for (int row = shownRows; row >= 1; --row) {
    if (!LineIsBlank(LineOfRow(row))) return row;
  }
  return 0;
}

void DrawCells(bool repaint, int columns) {
  for (int rowNumber = 1; rowNumber <= shownRows; ++rowNumber) {
    const int line = LineOfRow(rowNumber);
    if (!repaint && !consoleLineChanged[line - 1]) continue;
    const ScreenCell* row = consoleScreen[line - 1];
    ScreenCell* shownRow = shown[line - 1];
    for (int column = 1; column <= columns; ++column) {
      const ScreenCell cell = row[column - 1];
      if (!repaint && cell == shownRow[column - 1]) continue;
      if (shownCursor.line != rowNumber || shownCursor.column != column) MoveTo(rowNumber, column);
      if (cell.attribute != shownAttribute) SetColour(cell.attribute);
      drawing += Cp437Glyph(cell.glyph);
      shownRow[column - 1] = cell;
      // Autowrap is off, so the last column keeps the cursor where it is.
      if (column < terminalColumns) {
        ++shownCursor.column;
      } else {
        shownCursor.line = 0;
      }
    }
  }
  std::fill(consoleLineChanged, consoleLineChanged + kScreenLines, false);
}

void DrawCursor(int columns) {
  CursorPosition cursor = ConsoleCursor();
  cursor.line = RowOfLine(cursor.line);
  bool visible = ConsoleCursorShown() && cursor.line > 0 && cursor.column <= columns;
  if (visible && (shownCursor.line != cursor.line || shownCursor.column != cursor.column)) {
    MoveTo(cursor.line, cursor.column);
  }
  if (static_cast<int>(visible) != shownCursorVisible) {
    drawing += visible ? "\x1b[?25h" : "\x1b[?25l";
    shownCursorVisible = visible;
  }
}

}  // namespace

void RendererUseOutput(int fd) {
  outputFd = fd < 0 ? -1 : fd;
  repaintNeeded = true;
  // Giving the output up keeps what it shows, for the restore that follows.
  if (outputFd >= 0) lowestShownRow = -1;
}

int RendererOutput() { return outputFd; }

void RendererAssumeSize(int lines, int columns) {
  assumedLines = lines;
  assumedColumns = columns;
}

int RendererTerminalLines() { return terminalLines; }

int RendererLowestShownRow() { return lowestShownRow; }

void RendererRepaintAll() { repaintRequested = 1; }

void RendererReset() {
  outputFd = -1;
  assumedLines = 0;
  assumedColumns = 0;
  terminalLines = kScreenLines;
  terminalColumns = kScreenColumns;
  conversationTop = 1;
  conversationRows = kConversationLines;
  shownRows = kScreenLines;
  lowestShownRow = -1;
  repaintNeeded = true;
  repaintRequested = 0;
  shownAttribute = -1;
  shownCursor = {};
  shownCursorVisible = -1;
  lastDrawNanos = 0;
  drawing.clear();
}

void ConsoleFlush() {
  if (outputFd < 0) return;
  if (repaintRequested) {
    repaintRequested = 0;
    repaintNeeded = true;
  }
  ReadTerminalSize();
  if (!consoleChanged && !repaintNeeded) return;
  if (ChooseLayout(terminalLines)) repaintNeeded = true;
  bool repaint = repaintNeeded;
  if (repaint) {
    // Autowrap off, so that the bottom-right cell never scrolls the terminal.
    drawing += "\x1b[?7l\x1b[0m\x1b[2J";
    shownAttribute = -1;
    shownCursor = {0, 0};
    shownCursorVisible = -1;
  }
  int columns = std::min(terminalColumns, kScreenColumns);
  DrawCells(repaint, columns);
  DrawCursor(columns);
  repaintNeeded = false;
  consoleChanged = false;
  lastDrawNanos = MonotonicNanos();
  // A restore that cuts this drawing short must still land below all of it.
  const int lowestRow = LowestWrittenRow();
  lowestShownRow = std::max(static_cast<int>(lowestShownRow), lowestRow);
  WriteDrawing();
  lowestShownRow = lowestRow;
}

void ConsoleDrawIfDue() {
  if (outputFd < 0) return;
  if (MonotonicNanos() - lastDrawNanos >= kDrawIntervalNanos) ConsoleFlush();
}
