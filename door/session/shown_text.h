#pragma once
// What a file display has put on the caller's screen, followed byte by byte:
// the column the next glyph goes to, the colours in force and where an escape
// sequence stands. The display stops at each row's end (a line feed, or a glyph
// that wraps past column 80) to count the row, and after each clear screen to
// home the cursor; after a prompt it sends the colours in force again.
#include <cstddef>
#include <string>
#include <string_view>

// Where the escape-sequence reader of a display stands.
enum class ShownRead : unsigned char { Text, Escape, Sequence };

// A colour as an SGR sequence sets it: the default, a basic code (30-37 and
// 90-97, or 40-47 and 100-107), one of 256 (5;n) or red, green, blue (2;r;g;b).
constexpr int kDefaultColour = 0;
constexpr int kIndexedColour = 1 << 24;  // plus the index 0-255
constexpr int kDirectColour = 1 << 25;   // plus 0xRRGGBB

// The select-graphic-rendition state: flags and the two colours.
struct ShownColours {
  bool bold = false, underline = false, blink = false, reverse = false, conceal = false;
  int foreground = kDefaultColour, background = kDefaultColour;
  bool operator==(const ShownColours&) const = default;
};

constexpr int kShownMostParameters = 16;

// A saved cursor column that a text followed apart from what came before it
// does not know (see ShownTextAfterLineFeed).
constexpr int kUnknownSavedColumn = 0;

struct ShownText {
  int column = 1;       // 1-80; 81: the row is full and the next glyph wraps
  int savedColumn = 1;  // ESC [s; kUnknownSavedColumn: saved before the text followed began
  ShownColours colours;
  ShownRead read = ShownRead::Text;
  int parameters[kShownMostParameters] = {};
  int parameterCount = 0;
  bool sequenceBroken = false;         // a private marker or too many parameters: acted on by nobody here
  unsigned coloursSet = 0;             // the colour fields the text followed has set (bits in the .cpp)
  bool restoredUnknownColumn = false;  // an ESC [u came back to a kUnknownSavedColumn
};

// How a stretch of shown text ends.
enum class StretchEnd {
  Open,     // at the end of the text given, mid-row
  LineEnd,  // after a line feed: a row ends
  Wrap,     // before a glyph that wraps to the next row: a row ends
  Clear,    // after ESC [2J, which must home the caller's cursor
};

struct Stretch {
  size_t length;
  StretchEnd end;
};

// Follows text up to its first stop and returns how far that is and why it
// stopped; shown is then as the caller's screen stands there. A glyph that
// wraps is not taken (length may be 0); shown then counts it at column 1.
// Glyphs are the bytes the local console shows as glyphs; CR and LF go to
// column 1, BS back one, TAB to the next multiple of 8; cursor moves stay on
// the row and never wrap; escape sequences take no columns. Never fails.
Stretch ShownTextScan(ShownText& shown, std::string_view text);

// Returns false when no clear screen can end within text, whatever the screen
// it follows: none ends without a J after a digit or a semicolon. A J that
// starts the text counts as one that may. Never fails.
bool ShownTextMayClear(std::string_view text);

// Follows all of text, stopping nowhere. Never fails.
void ShownTextTake(ShownText& shown, std::string_view text);

// Returns where a text that starts just after a line feed is followed from
// when what came before it is followed apart (on another thread): every line
// feed leaves the reader on column 1 outside any sequence, whatever came
// before, so only the colours and the saved column are left unknown.
ShownText ShownTextAfterLineFeed();

// Sets joined to the screen after the text first followed and then a text
// followed from ShownTextAfterLineFeed() into second, just as following both
// in turn leaves it, and returns true; returns false, leaving joined alone,
// when second cannot be joined (it came back to a cursor column saved before
// it began), and the second text is then followed again after first. Never fails.
bool ShownTextJoin(const ShownText& first, const ShownText& second, ShownText& joined);

// Returns the one SGR sequence ("\x1b[0...m") that sets the colours in force.
std::string ShownColoursSequence(const ShownColours& colours);
