#pragma once
// The local console: an 80x25 screen of code-page-437 glyphs with DOS colour
// attributes, and the character output of a DOS console with ANSI handling.
// Lines 1-23 are the conversation area; lines 24-25 belong to the status lines.
#include <array>
#include <string_view>

constexpr int kScreenLines = 25;
constexpr int kScreenColumns = 80;
constexpr int kConversationLines = 23;
// Light grey on black: the colour of blank lines and of a reset console.
constexpr unsigned char kPlainAttribute = 0x07;
// Black on light grey: the status lines.
constexpr unsigned char kStatusAttribute = 0x70;

// One character cell: a code-page-437 byte and a DOS colour attribute (low
// nibble foreground with intensity in bit 3, bits 4-6 background, bit 7 blink).
struct ScreenCell {
  unsigned char glyph = ' ';
  unsigned char attribute = kPlainAttribute;
  bool operator==(const ScreenCell&) const = default;
};

// A position on the local screen, lines 1-25 and columns 1-80.
struct CursorPosition {
  int line = 1;
  int column = 1;
};

// Where the escape-sequence reader stands.
enum class ReadState : unsigned char { Text, Escape, Sequence };

// Limits past which a sequence is junk: it is read to its end and dropped.
constexpr int kMostParameters = 16;
constexpr int kLargestParameter = 9999;

// Everything the local console holds. Written only through the operations
// below, which keep the change marks up to date; the renderer reads the cells
// and clears the marks.
struct ConsoleScreen {
  // What the console shows, line-major from line 1 column 1.
  ScreenCell cells[kScreenLines][kScreenColumns];
  // Lines (index 0 = line 1) changed since the renderer last drew them.
  std::array<bool, kScreenLines> lineChanged = [] {
    std::array<bool, kScreenLines> all{};
    all.fill(true);
    return all;
  }();
  // Anything at all (cells, cursor, cursor visibility) changed since the last draw.
  bool changed = true;

  ReadState readState = ReadState::Text;
  int parameters[kMostParameters] = {};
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
  bool limited = true;  // escape sequences kept within lines 1-23
};

// The console of this run.
extern ConsoleScreen consoleScreen;

// Blanks the whole screen in light grey, puts the cursor at 1,1 and shows it,
// resets colours and any half-read escape sequence, limits output to lines 1-23.
void ScreenReset();

// Acts on one byte as the console's character output does: glyphs at the
// cursor in the current colour, CR, LF, BS, TAB, and ANSI escape sequences.
void ConsoleWriteByte(unsigned char byte);

// Writes text as ConsoleWriteByte would byte by byte, kept inside lines 1-23:
// before each byte, a cursor that has left them scrolls lines 1-23 up one and
// goes to line 23, column 1, so the status lines never scroll. Runs of glyphs
// are written a line's part at a time.
void ConsoleWriteConversation(std::string_view text);

// Scrolls lines 2-23 up to lines 1-22 and blanks line 23 in light grey; the cursor stays.
void ScrollConversation();

// Blanks lines first to last (clamped to 1-25) in the given attribute; the cursor stays.
void ClearConsoleLines(int first, int last, unsigned char attribute);

// Puts glyph at line, column keeping the cell's colour; does nothing off the screen.
void PutConsoleGlyph(int line, int column, unsigned char glyph);

// Returns the cell at line 1-25, column 1-80 (a blank light-grey cell off the screen).
ScreenCell ConsoleCell(int line, int column);

// Returns the console's cursor.
CursorPosition ConsoleCursor();

// Moves the cursor to position, clamped to lines 1-25 and columns 1-80.
void SetConsoleCursor(CursorPosition position);

// Shows or hides the cursor.
void ShowConsoleCursor(bool shown);

// Returns true while the cursor is shown.
bool ConsoleCursorShown();

// Lets escape sequences move the cursor and erase on all 25 lines.
void LiftConversationLimit();

// Keeps escape-sequence cursor moves and erases within lines 1-23 again.
void LimitToConversation();

// Returns the colour attribute in which the next glyph will be written.
unsigned char ConsoleAttribute();

// Returns true for a byte the console's character output puts on the screen
// as its glyph (all but NUL, BEL, BS, TAB, LF, CR and ESC, which it acts on).
bool ConsoleShowsAsGlyph(unsigned char byte);
