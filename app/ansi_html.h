#pragma once
// A graphics NEWS file as a caller's 80-column DOS ANSI terminal shows it,
// written as the rows of an HTML <pre>: code page 437 in UTF-8 with the
// glyphs the local console draws, the 16 DOS colours (bold as bright) and
// blink as classes, cursor moves as the columns they leave.
#include <array>
#include <string>
#include <string_view>

// The terminal the file is shown on: 80 columns, 25 lines.
constexpr int kAnsiColumns = 80;
constexpr int kAnsiLines = 25;

// Turns ANSI bytes into HTML rows a piece at a time. A row that has scrolled
// above the terminal's 25 lines cannot change any more and goes out at once,
// so a file of any length needs only one screen's memory. A clear (ESC[2J)
// starts a fresh screen below what was shown, as a scrolling terminal keeps
// it; blank rows before it and at the end are left out.
class AnsiHtmlWriter {
 public:
  // Appends the finished rows to out, a line feed between two rows; out may be emptied between writes.
  explicit AnsiHtmlWriter(std::string& out);
  AnsiHtmlWriter(const AnsiHtmlWriter&) = delete;
  AnsiHtmlWriter& operator=(const AnsiHtmlWriter&) = delete;

  // Acts on bytes as the terminal would; a sequence may be cut between two writes.
  void Write(std::string_view bytes);
  // Appends the rows still on the screen; call once, after the last write.
  void Finish();
  // Returns the number of rows appended so far (blank rows held back not counted).
  long long RowsWritten() const { return rowsWritten_; }

 private:
  struct Cell {
    unsigned char glyph = ' ';
    unsigned char attribute = 0x07;
  };
  using Row = std::array<Cell, kAnsiColumns>;
  enum class Reading : unsigned char { Text, Escape, Sequence };
  static constexpr int kMostParameters = 16;

  Row& ScreenRow(int line) {
    const int ring = top_ + line;
    return screen_[static_cast<size_t>(ring < kAnsiLines ? ring : ring - kAnsiLines)];
  }
  void ActOnText(unsigned char byte);
  void ReadSequenceByte(unsigned char byte);
  void RunSequence(unsigned char final);
  void SelectRendition();
  void LineFeed();
  void Erase(int line, int firstColumn, int lastColumn);
  // Appends a row that leaves the screen; blank ones wait until a row with something follows.
  void EmitRow(const Row& row);
  // Moves every screen row out, blank ones at the end dropped, and blanks the screen.
  void EmitScreen();
  void ComputeAttribute();
  // Returns parameter index, 1 when it is missing or 0.
  int Count(int index) const;

  std::string& out_;
  std::array<Row, kAnsiLines> screen_{};
  int top_ = 0;  // the ring index of the screen's line 1
  int line_ = 0, column_ = 0;
  int savedLine_ = 0, savedColumn_ = 0;
  int foreground_ = 7, background_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false, conceal_ = false;
  unsigned char attribute_ = 0x07;
  Reading reading_ = Reading::Text;
  int parameters_[kMostParameters] = {};
  int parameterCount_ = 0;
  bool sequenceBroken_ = false;
  long long blankRowsHeld_ = 0;
  long long rowsWritten_ = 0;
};

// Returns the HTML rows of a whole file of ANSI bytes.
std::string AnsiToHtml(std::string_view bytes);

// Returns the class names of a DOS colour attribute as the rows use them:
// "f" + foreground 0-15 unless light grey, "b" + background 0-7 unless black,
// "blink" when it blinks; empty for light grey on black.
std::string AnsiClassesOf(unsigned char attribute);

// Returns the UTF-8 of a code-page-437 text, every byte as the glyph the
// local console draws, with & < > " ' written as character references.
std::string HtmlText(std::string_view cp437);

// Appends HtmlText(cp437) as it stands escaped once more within XML text.
void AppendHtmlTextInXml(std::string& out, std::string_view cp437);

// Returns UTF-8 text with & < > " ' written as character references.
std::string MarkupEscaped(std::string_view text);
