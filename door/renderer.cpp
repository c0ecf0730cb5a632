/*
 * Draws the console layer's screen on an ANSI terminal by sending the differences. ConsoleFlush
 * compares consoleScreen with shown, the record of what the terminal displays, gathers escape
 * sequences and glyphs in drawing and then writes them out; ConsoleDrawIfDue holds back until 30
 * ms after the last draw. Colour, cursor place and cursor visibility are tracked in the same way.
 * The record holds only while nothing else writes to the terminal, so whoever disturbs it must ask
 * for a repaint.
 */
#include "door/renderer.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "door/cp437.h"
#include "door/screen.h"

namespace {

constexpr long long kDrawIntervalNanos = 30'000'000;

int outputFd = -1;
int assumedLines = 0;
int assumedColumns = 0;
volatile sig_atomic_t terminalLines = kScreenLines;
int terminalColumns = kScreenColumns;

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

// The leading 0 clears blink and the old colours, so each sequence stands alone. For 0x1E the
// front is 6 with the bright bit, 90 + 3 = 93, and the background 1 gives 40 + 4 = 44:
// ESC[0;93;44m.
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
  // An assumed size counts when both numbers are positive; otherwise the terminal is asked at each
  // flush, so a resize is noticed without a signal.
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
      // A non-blocking output that is full is waited for without a time limit, and writing resumes
      // at done.
      pollfd ready{outputFd, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else {
      // ConsoleFlush then returns at once until RendererUseOutput hands over another descriptor,
      // which also forces a repaint.
      outputFd = -1;
      break;
    }
  }
  drawing.clear();
}

void DrawCells(bool repaint, int lines, int columns) {
  for (int line = 1; line <= lines; ++line) {
    if (!repaint && !consoleLineChanged[line - 1]) continue;
    const ScreenCell* row = consoleScreen[line - 1];
    ScreenCell* shownRow = shown[line - 1];
    for (int column = 1; column <= columns; ++column) {
      const ScreenCell cell = row[column - 1];
      if (!repaint && cell == shownRow[column - 1]) continue;
      if (shownCursor.line != line || shownCursor.column != column) MoveTo(line, column);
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
  // Lines below a short terminal lose their marks undrawn; a terminal that grows is repainted
  // whole, which brings them in.
  std::fill(consoleLineChanged, consoleLineChanged + kScreenLines, false);
}

// Runs after DrawCells, since drawing cells drags the cursor along. A cursor beyond the terminal's
// edge is hidden, not clamped.
void DrawCursor(int lines, int columns) {
  CursorPosition cursor = ConsoleCursor();
  bool visible = ConsoleCursorShown() && cursor.line <= lines && cursor.column <= columns;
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
}

int RendererOutput() { return outputFd; }

void RendererAssumeSize(int lines, int columns) {
  assumedLines = lines;
  assumedColumns = columns;
}

int RendererTerminalLines() { return terminalLines; }

void RendererRepaintAll() { repaintRequested = 1; }

void RendererReset() {
  outputFd = -1;
  assumedLines = 0;
  assumedColumns = 0;
  terminalLines = kScreenLines;
  terminalColumns = kScreenColumns;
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
    // Cleared before the drawing starts, so a request made while it runs is kept for the next
    // flush.
    repaintRequested = 0;
    repaintNeeded = true;
  }
  ReadTerminalSize();
  if (!consoleChanged && !repaintNeeded) return;
  bool repaint = repaintNeeded;
  if (repaint) {
    // Autowrap off, so that the bottom-right cell never scrolls the terminal.
    drawing += "\x1b[?7l\x1b[0m\x1b[2J";
    // These values equal no real attribute, place or visibility, so all three are sent again after
    // the clear.
    shownAttribute = -1;
    shownCursor = {0, 0};
    shownCursorVisible = -1;
  }
  int lines = std::min(static_cast<int>(terminalLines), kScreenLines);
  int columns = std::min(terminalColumns, kScreenColumns);
  DrawCells(repaint, lines, columns);
  DrawCursor(lines, columns);
  repaintNeeded = false;
  consoleChanged = false;
  // Set only when something was drawn, so after an idle spell the next change need not wait out
  // the interval.
  lastDrawNanos = MonotonicNanos();
  WriteDrawing();
}

void ConsoleDrawIfDue() {
  if (outputFd < 0) return;
  if (MonotonicNanos() - lastDrawNanos >= kDrawIntervalNanos) ConsoleFlush();
}
