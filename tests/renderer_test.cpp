#include "door/console/renderer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "door/console/console_reset.h"
#include "door/console/cp437.h"
#include "door/console/screen.h"
#include "tests/console_writes.h"

namespace {

// A small terminal of its own: enough of a VT100 with 16 colours to read back
// what the renderer drew, and to notice anything it does not expect.
class TerminalReader {
 public:
  struct Cell {
    std::string glyph = "?";  // "?" until something is drawn there
    int attribute = -1;
  };

  TerminalReader(int lines, int columns)
      : lines_(lines), columns_(columns), cells_(static_cast<size_t>(lines * columns)) {}

  // Acts on output; fails the test on a sequence the renderer should not send.
  void Feed(const std::string& output) {
    for (size_t i = 0; i < output.size();) {
      unsigned char byte = static_cast<unsigned char>(output[i]);
      if (byte == 0x1b) {
        ASSERT_LT(i + 1, output.size());
        ASSERT_EQ(output[i + 1], '[') << "at " << i;
        size_t end = i + 2;
        while (end < output.size() && !(output[end] >= 0x40 && output[end] <= 0x7E)) ++end;
        ASSERT_LT(end, output.size()) << "unfinished sequence";
        Sequence(output.substr(i + 2, end - i - 2), output[end]);
        i = end + 1;
        continue;
      }
      ASSERT_GE(byte, 0x20) << "control byte " << static_cast<int>(byte) << " at " << i;
      size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 4;
      Put(output.substr(i, length));
      i += length;
    }
  }

  const Cell& At(int atLine, int atColumn) const { return cells_[Index(atLine, atColumn)]; }
  int writes = 0;
  bool cleared = false;
  bool autowrapOff = false;
  bool cursorVisible = true;
  int line = 1, column = 1;

 private:
  // Returns where the cell at a terminal position is kept.
  size_t Index(int atLine, int atColumn) const { return static_cast<size_t>((atLine - 1) * columns_ + (atColumn - 1)); }

  static std::vector<int> Numbers(const std::string& text) {
    std::vector<int> numbers{0};
    for (char c : text) {
      if (c == ';') {
        numbers.push_back(0);
      } else {
        numbers.back() = numbers.back() * 10 + (c - '0');
      }
    }
    return numbers;
  }

  void Sequence(const std::string& parameters, char final) {
    if (final == 'l' || final == 'h') {
      if (parameters == "?25") cursorVisible = final == 'h';
      else if (parameters == "?7") autowrapOff = final == 'l';
      else ADD_FAILURE() << "mode " << parameters;
      return;
    }
    ASSERT_TRUE(parameters.empty() || parameters[0] != '?') << parameters << final;
    std::vector<int> numbers = Numbers(parameters);
    if (final == 'H') {
      line = numbers[0];
      column = numbers.size() > 1 ? numbers[1] : 1;
      ASSERT_TRUE(line >= 1 && line <= lines_ && column >= 1 && column <= columns_) << line << ";" << column;
    } else if (final == 'J') {
      ASSERT_EQ(numbers[0], 2);
      for (Cell& cell : cells_) cell = Cell{" ", 0x07};
      cleared = true;
    } else if (final == 'm') {
      static const int kDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
      for (int n : numbers) {
        if (n == 0) attribute_ = 0x07;
        else if (n == 5) attribute_ |= 0x80;
        else if (n >= 30 && n <= 37) attribute_ = (attribute_ & 0xF0) | kDos[n - 30];
        else if (n >= 90 && n <= 97) attribute_ = (attribute_ & 0xF0) | kDos[n - 90] | 0x08;
        else if (n >= 40 && n <= 47) attribute_ = (attribute_ & 0x8F) | (kDos[n - 40] << 4);
        else ADD_FAILURE() << "colour " << n;
      }
    } else {
      ADD_FAILURE() << "sequence " << parameters << final;
    }
  }

  void Put(const std::string& glyph) {
    ASSERT_TRUE(autowrapOff) << "drawing with autowrap on could scroll the terminal";
    cells_[Index(line, column)] = Cell{glyph, attribute_};
    ++writes;
    if (column < columns_) ++column;
  }

  int lines_, columns_;
  std::vector<Cell> cells_;
  int attribute_ = 0x07;
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(terminal_), 0);
    fcntl(terminal_[0], F_SETFL, O_NONBLOCK);
    fcntl(terminal_[0], F_SETPIPE_SZ, 1 << 20);
    ResetConsole();
    RendererAssumeSize(25, 80);
  }
  // Draws on the pipe from now on; everything drawn collects there until read.
  void Attach() { RendererUseOutput(terminal_[1]); }
  void TearDown() override {
    // A size assumed here must not reach a later test's restore.
    ResetConsole();
    close(terminal_[0]);
    close(terminal_[1]);
  }
  // Draws and returns what was written to the terminal.
  std::string Draw() {
    ConsoleFlush();
    std::string bytes;
    char chunk[65536];
    ssize_t got;
    while ((got = read(terminal_[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
    return bytes;
  }
  // Expects the reader to show the model's screen within lines x columns.
  static void ExpectShowsModel(const TerminalReader& reader, int lines, int columns) {
    for (int line = 1; line <= std::min(lines, kScreenLines); ++line) {
      for (int column = 1; column <= std::min(columns, kScreenColumns); ++column) {
        ScreenCell cell = ConsoleCell(line, column);
        ASSERT_EQ(reader.At(line, column).glyph, Cp437Glyph(cell.glyph)) << line << "," << column;
        ASSERT_EQ(reader.At(line, column).attribute, cell.attribute) << line << "," << column;
      }
    }
  }

  // Expects a terminal of lines x columns (fewer than 25 lines) to show the
  // conversation area from line top in its first rows and the status lines in its last two.
  static void ExpectShortTerminalShows(const TerminalReader& reader, int lines, int columns, int top) {
    const int statusRows = std::min(lines, 2);
    for (int row = 1; row <= lines; ++row) {
      const int line = row <= lines - statusRows ? top + row - 1 : kScreenLines - (lines - row);
      for (int column = 1; column <= columns; ++column) {
        ScreenCell cell = ConsoleCell(line, column);
        ASSERT_EQ(reader.At(row, column).glyph, Cp437Glyph(cell.glyph))
            << "row " << row << " line " << line << "," << column;
        ASSERT_EQ(reader.At(row, column).attribute, cell.attribute)
            << "row " << row << " line " << line << "," << column;
      }
    }
  }

  int terminal_[2] = {-1, -1};
};

// A screen with colours, art, control glyphs and the status lines.
void PaintSampleScreen() {
  ShowOnConsole("\x1b[0;1;33mNoticor \x1b[0;1;36m\xc9\xcd\xcd\xbb \x1b[5;31;44mblink\x1b[0m\r\n");
  ShowOnConsole("\x01\x02\x03 \xb0\xb1\xb2\xdb \x1b[7mreverse\x1b[0m \x1b[1;30mdark\x1b[0m\r\n");
  for (int i = 0; i < 30; ++i) ShowOnConsole("\x1b[0;1;32mline \x1b[0;1;35m" + std::to_string(i) + "\r\n");
  ClearConsoleLines(24, 25, kStatusAttribute);
  SetConsoleCursor({24, 1});
  PutOnConsole(" 1 ( 2400) JOHN SMITH");
  SetConsoleCursor({25, 78});
  PutOnConsole("[\x18\x19]");
  SetConsoleCursor({12, 7});
}

TEST_F(RendererTest, DrawnScreenReadsBackAsTheModel) {
  PaintSampleScreen();
  Attach();
  TerminalReader reader(25, 80);
  std::string first = Draw();
  ASSERT_NO_FATAL_FAILURE(reader.Feed(first));
  EXPECT_TRUE(reader.cleared);  // the first draw clears and paints everything
  EXPECT_EQ(first.rfind("\x1b[?7l", 0), 0u);
  ExpectShowsModel(reader, 25, 80);
  EXPECT_EQ(reader.line, 12);
  EXPECT_EQ(reader.column, 7);
  EXPECT_TRUE(reader.cursorVisible);

  // Changes on top are drawn onto what the terminal already shows.
  ShowOnConsole("\x1b[0;1;31mmore text that scrolls\r\n\x1b[44mand a blue one");
  ShowConsoleCursor(false);
  reader.cleared = false;
  ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
  EXPECT_FALSE(reader.cleared);
  ExpectShowsModel(reader, 25, 80);
  EXPECT_FALSE(reader.cursorVisible);
  ShowConsoleCursor(true);
  ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
  EXPECT_TRUE(reader.cursorVisible);
  EXPECT_EQ(reader.line, ConsoleCursor().line);
  EXPECT_EQ(reader.column, ConsoleCursor().column);
}

TEST_F(RendererTest, NoChangeDrawsNothingAndOneCellDrawsOneCell) {
  PaintSampleScreen();
  Attach();
  TerminalReader reader(25, 80);
  ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
  EXPECT_EQ(Draw(), "");

  PutConsoleGlyph(10, 40, 'Z');
  SetConsoleCursor({12, 7});  // where it was
  reader.writes = 0;
  std::string bytes = Draw();
  ASSERT_NO_FATAL_FAILURE(reader.Feed(bytes));
  EXPECT_EQ(reader.writes, 1);
  EXPECT_EQ(reader.At(10, 40).glyph, "Z");
  EXPECT_LT(bytes.size(), 40u) << testing::PrintToString(bytes);
  ExpectShowsModel(reader, 25, 80);

  // A cursor move alone moves the cursor and draws no cell.
  SetConsoleCursor({3, 3});
  reader.writes = 0;
  ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
  EXPECT_EQ(reader.writes, 0);
  EXPECT_EQ(reader.line, 3);
  EXPECT_EQ(reader.column, 3);
}

// The start of a start-up error: a message near the top of a blank screen.
void PaintStartupError() { ShowOnConsole("\r\n\r\nCould Not Read x.cfg\r\n"); }

TEST_F(RendererTest, AShortTerminalKeepsTheStatusLinesAndTheCursorInSight) {
  const struct {
    const char* name;
    int lines, columns;
    std::function<void()> paint;
    int top;                      // the screen line on the terminal's first row
    int cursorRow, cursorColumn;  // 0, 0: the cursor is hidden
  } cases[] = {
      // Its text ends on line 22 and the cursor is at 12,7.
      {"full area on 70x20", 20, 70, PaintSampleScreen, 5, 8, 7},
      {"typing on line 23 of 70x20", 20, 70,
       [] {
         PaintSampleScreen();
         SetConsoleCursor({23, 1});
       },
       6, 18, 1},
      {"start-up error on 70x20", 20, 70, PaintStartupError, 1, 4, 1},
      {"cursor above the last text", 20, 70,
       [] {
         PaintSampleScreen();
         SetConsoleCursor({2, 3});
       },
       2, 1, 3},
      {"cursor past the last column", 10, 40,
       [] {
         PaintSampleScreen();
         SetConsoleCursor({20, 50});
       },
       15, 0, 0},
      {"room for the status lines only", 2, 80, PaintSampleScreen, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenReset();
    c.paint();
    Attach();
    RendererAssumeSize(c.lines, c.columns);
    TerminalReader reader(c.lines, c.columns);  // fails on any position outside it
    ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
    ExpectShortTerminalShows(reader, c.lines, c.columns, c.top);
    EXPECT_EQ(reader.cursorVisible, c.cursorRow > 0);
    if (c.cursorRow > 0) {
      EXPECT_EQ(reader.line, c.cursorRow);
      EXPECT_EQ(reader.column, c.cursorColumn);
    }
  }
}

TEST_F(RendererTest, AShortTerminalFollowsTheConversation) {
  RendererAssumeSize(20, 70);
  Attach();
  TerminalReader reader(20, 70);
  ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
  // Lines written one by one move the rows along once they pass the 18th.
  for (int i = 1; i <= 20; ++i) {
    ShowOnConsole("line " + std::to_string(i) + "\r\n");
    ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
  }
  ExpectShortTerminalShows(reader, 20, 70, 4);  // the cursor is on line 21
  EXPECT_EQ(reader.line, 18);

  // A change without a move is drawn on its own row, cell by cell.
  PutConsoleGlyph(10, 40, 'Z');
  reader.writes = 0;
  reader.cleared = false;
  ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
  EXPECT_FALSE(reader.cleared);
  EXPECT_EQ(reader.writes, 1);
  EXPECT_EQ(reader.At(7, 40).glyph, "Z");

  // A cleared conversation area starts again from line 1.
  ClearConsoleLines(1, kConversationLines, kPlainAttribute);
  SetConsoleCursor({1, 1});
  ShowOnConsole("menu");
  ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
  ExpectShortTerminalShows(reader, 20, 70, 1);
  EXPECT_EQ(reader.line, 1);
  EXPECT_EQ(reader.column, 5);
}

TEST_F(RendererTest, ALargerTerminalShowsTheScreenAtTheTopLeft) {
  PaintSampleScreen();
  Attach();
  Draw();
  RendererAssumeSize(50, 132);  // a new size repaints everything
  TerminalReader reader(50, 132);
  ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
  EXPECT_TRUE(reader.cleared);
  ExpectShowsModel(reader, 25, 80);
  EXPECT_EQ(reader.At(26, 1).glyph, " ");
  EXPECT_EQ(reader.At(1, 81).glyph, " ");
  EXPECT_EQ(reader.writes, kScreenLines * kScreenColumns);
}

TEST_F(RendererTest, NothingIsDrawnWithoutAnOutput) {
  Attach();
  Draw();
  RendererUseOutput(-1);
  ShowOnConsole("unseen");
  EXPECT_EQ(Draw(), "");
  RendererUseOutput(terminal_[1]);
  TerminalReader reader(25, 80);
  ASSERT_NO_FATAL_FAILURE(reader.Feed(Draw()));
  EXPECT_TRUE(reader.cleared);  // a new output starts with a full repaint
  ExpectShowsModel(reader, 25, 80);
}

}  // namespace
