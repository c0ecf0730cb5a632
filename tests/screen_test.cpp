/*
 * Checks the in-memory console screen by feeding it bytes and reading back its cells, cursor,
 * attribute and change marks. Most tests send their bytes through Write, one at a time, while a
 * few call the raw cell and scroll operations directly. The screen is one global, so the fixture
 * resets it around each test and the table-driven tests reset it again for every case. The last
 * test runs the same text through the byte-by-byte reference and through ConsoleWriteConversation
 * and requires equal screens.
 */
#include "door/console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/console/console_reset.h"
#include "tests/screen_reference.h"

namespace {

void Write(std::string_view bytes) {
  for (char byte : bytes) ConsoleWriteByte(static_cast<unsigned char>(byte));
}

// Returns the glyphs of line from column first to last.
std::string LineText(int line, int first = 1, int last = kScreenColumns) {
  std::string text;
  // Columns count from 1 and last is included, so the defaults give exactly 80 characters. Glyphs
  // are turned back into char to compare with string literals that hold bytes above 0x7F.
  for (int column = first; column <= last; ++column) text += static_cast<char>(ConsoleCell(line, column).glyph);
  return text;
}

// Fills every cell of the screen with glyph in attribute, leaving the cursor where it was.
void FillScreen(unsigned char glyph, unsigned char attribute) {
  for (int line = 1; line <= kScreenLines; ++line) {
    // Clearing comes first because it sets the attribute; PutConsoleGlyph takes none and leaves
    // the cell's attribute as it finds it.
    ClearConsoleLines(line, line, attribute);
    for (int column = 1; column <= kScreenColumns; ++column) PutConsoleGlyph(line, column, glyph);
  }
}

// Resets on both sides of a test because the screen outlives it: colours, a half-read sequence or
// a moved cursor would otherwise carry over into the next one.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConsole(); }
  void TearDown() override { ResetConsole(); }
};

// The low four bits of the attribute are the foreground with brightness as 8, the next three the
// background, and the top bit blink. ANSI and DOS number red and blue the other way round: in
// "1;31;44" red is 4, plus 8 for bright gives 0xC, and the blue background is 1, so the cell is
// 0x1C. Reverse swaps the colours but leaves brightness in the foreground, hence 0x78 for "1;7".
// Codes 27 and 28 bring the earlier colours back, so reversing and concealing must not overwrite
// them.
TEST_F(ScreenTest, SelectGraphicRenditionGivesTheDosAttribute) {
  const struct {
    const char* sequence;
    unsigned char attribute;
  } cases[] = {
      {"", 0x07},
      {"\x1b[1m", 0x0F},
      {"\x1b[0;1;33m", 0x0E},  // the application's yellow
      {"\x1b[0;1;31m", 0x0C},  // red
      {"\x1b[0;1;34m", 0x09},  // blue
      {"\x1b[0;1;36m", 0x0B},  // cyan
      {"\x1b[31m", 0x04},
      {"\x1b[34m", 0x01},
      {"\x1b[33m", 0x06},
      {"\x1b[36;41m", 0x43},
      {"\x1b[1;31;44m", 0x1C},
      {"\x1b[5m", 0x87},
      {"\x1b[7m", 0x70},  // reverse swaps foreground and background
      {"\x1b[1;7m", 0x78},
      {"\x1b[8m", 0x00},  // concealed: foreground = background
      {"\x1b[1;44;8m", 0x11},
      {"\x1b[8m\x1b[28m", 0x07},
      {"\x1b[1;33m\x1b[22m", 0x06},
      {"\x1b[5m\x1b[25m", 0x07},
      {"\x1b[7m\x1b[27m", 0x07},
      {"\x1b[32;45m\x1b[39m", 0x57},
      {"\x1b[32;45m\x1b[49m", 0x02},
      {"\x1b[1;32m\x1b[m", 0x07},     // no parameter is 0
      {"\x1b[1;;32m", 0x02},          // an empty parameter is 0
      {"\x1b[4;23;24;26;33m", 0x06},  // parameters a DOS screen cannot show change nothing
      {"\x1b[1;37;40m\x1b[0m", 0x07},
  };
  for (const auto& c : cases) {
    // Without this the colours of one case would still be in force in the next.
    ScreenReset();
    Write(c.sequence);
    Write("X");
    EXPECT_EQ(ConsoleAttribute(), c.attribute) << testing::PrintToString(c.sequence);
    EXPECT_EQ(ConsoleCell(1, 1).glyph, 'X') << testing::PrintToString(c.sequence);
    EXPECT_EQ(ConsoleCell(1, 1).attribute, c.attribute) << testing::PrintToString(c.sequence);
    // Column 2 shows that the X alone moved the cursor and that no byte of the sequence was taken
    // for a glyph.
    EXPECT_EQ(ConsoleCursor().column, 2) << testing::PrintToString(c.sequence);
  }
}

// A count of 0 moves by one, and moves past an edge stop there. Tab stops lie at columns 1, 9, 17
// and so on: from 10 the next is 17, from 9 it is also 17, and from 75 it would be 81, so the
// cursor stops at 80.
TEST_F(ScreenTest, CursorSequencesAndControlBytesMoveTheCursor) {
  const struct {
    CursorPosition from;
    // A string_view carries its own length, which lets the last case hold a single NUL byte; a
    // plain C string would end before it.
    std::string_view bytes;
    CursorPosition to;
  } cases[] = {
      {{10, 10}, "\x1b[A", {9, 10}},
      {{10, 10}, "\x1b[0A", {9, 10}},
      {{10, 10}, "\x1b[3A", {7, 10}},
      {{10, 10}, "\x1b[20A", {1, 10}},
      {{10, 10}, "\x1b[B", {11, 10}},
      {{10, 10}, "\x1b[30B", {23, 10}},  // not onto the status lines
      {{10, 10}, "\x1b[C", {10, 11}},
      {{10, 10}, "\x1b[5C", {10, 15}},
      {{10, 10}, "\x1b[99C", {10, 80}},
      {{10, 10}, "\x1b[D", {10, 9}},
      {{10, 10}, "\x1b[3D", {10, 7}},
      {{10, 10}, "\x1b[99D", {10, 1}},
      {{10, 10}, "\x1b[H", {1, 1}},
      {{10, 10}, "\x1b[5;20H", {5, 20}},
      {{10, 10}, "\x1b[5;20f", {5, 20}},
      {{10, 10}, "\x1b[;20H", {1, 20}},
      {{10, 10}, "\x1b[5H", {5, 1}},
      {{10, 10}, "\x1b[0;0H", {1, 1}},
      {{10, 10}, "\x1b[25;100H", {23, 80}},
      {{10, 10}, "\x1b[s\x1b[1;1H\x1b[u", {10, 10}},
      {{10, 10}, "\r", {10, 1}},
      {{10, 10}, "\n", {11, 10}},
      {{23, 10}, "\n", {24, 10}},  // the writer scrolls from there
      {{10, 10}, "\b", {10, 9}},
      {{10, 1}, "\b", {10, 1}},
      {{10, 1}, "\t", {10, 9}},
      {{10, 10}, "\t", {10, 17}},
      {{10, 9}, "\t", {10, 17}},
      {{10, 75}, "\t", {10, 80}},
      {{10, 10}, "\a", {10, 10}},
      {{10, 10}, std::string_view("\0", 1), {10, 10}},
  };
  for (const auto& c : cases) {
    ScreenReset();
    SetConsoleCursor(c.from);
    Write(c.bytes);
    EXPECT_EQ(ConsoleCursor().line, c.to.line) << testing::PrintToString(c.bytes);
    EXPECT_EQ(ConsoleCursor().column, c.to.column) << testing::PrintToString(c.bytes);
    // None of these bytes may leave a mark, so the starting line must still be blank.
    EXPECT_EQ(LineText(c.from.line), std::string(80, ' ')) << testing::PrintToString(c.bytes);
  }
}

TEST_F(ScreenTest, EraseSequencesStayInTheConversationArea) {
  using Blanked = std::function<bool(int line, int column)>;
  // Each predicate names the cells its sequence should blank. The cursor's own cell belongs to
  // both halves: "K" clears columns 10 to 80 and "1K" columns 1 to 10.
  const struct {
    const char* sequence;
    Blanked blanked;
  } cases[] = {
      {"\x1b[K", [](int l, int c) { return l == 5 && c >= 10; }},
      {"\x1b[0K", [](int l, int c) { return l == 5 && c >= 10; }},
      {"\x1b[1K", [](int l, int c) { return l == 5 && c <= 10; }},
      {"\x1b[2K", [](int l, int) { return l == 5; }},
      {"\x1b[J", [](int l, int c) { return (l == 5 && c >= 10) || (l > 5 && l <= 23); }},
      {"\x1b[1J", [](int l, int c) { return l < 5 || (l == 5 && c <= 10); }},
      {"\x1b[2J", [](int l, int) { return l <= 23; }},
      {"\x1b[3J", [](int, int) { return false; }},
  };
  for (const auto& c : cases) {
    ScreenReset();
    // Black on light grey differs from the erase colour set next, so an erased cell shows by its
    // attribute as well as its glyph.
    FillScreen('x', 0x70);
    Write("\x1b[44m");  // erased cells take the current colour
    SetConsoleCursor({5, 10});
    Write(c.sequence);
    // Goes through all 25 lines, so an erase that spilled onto the status lines would fail here
    // too. Blanked cells expect 0x17: the blue background is 1 and the untouched foreground 7.
    for (int line = 1; line <= kScreenLines; ++line) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        ScreenCell expected = c.blanked(line, column) ? ScreenCell{' ', 0x17} : ScreenCell{'x', 0x70};
        ASSERT_EQ(ConsoleCell(line, column), expected)
            << testing::PrintToString(c.sequence) << " at " << line << "," << column;
      }
    }
  }
  // Erase display homes the cursor.
  ScreenReset();
  SetConsoleCursor({5, 10});
  Write("\x1b[2J");
  EXPECT_EQ(ConsoleCursor().line, 1);
  EXPECT_EQ(ConsoleCursor().column, 1);
}

TEST_F(ScreenTest, GlyphsGoAtTheCursorAndWrapAtOnceAtColumn80) {
  // Control codes with no action of their own, such as 0x01, 0x0C and 0x7F, are shown as glyphs
  // and take a column each, so the eight bytes after the sequence fill columns 1 to 8.
  Write("\x1b[0;1;33mA\x01\x0c\x1a\x1c\x7f\xb0\xdb");
  EXPECT_EQ(LineText(1, 1, 8), "A\x01\x0c\x1a\x1c\x7f\xb0\xdb");
  EXPECT_EQ(ConsoleCell(1, 8).attribute, 0x0E);

  SetConsoleCursor({5, 80});
  Write("Y");
  EXPECT_EQ(ConsoleCell(5, 80).glyph, 'Y');
  EXPECT_EQ(ConsoleCursor().line, 6);  // no deferred wrap
  EXPECT_EQ(ConsoleCursor().column, 1);
  Write("Z");
  EXPECT_EQ(ConsoleCell(6, 1).glyph, 'Z');
}

TEST_F(ScreenTest, RunningPastLine25ScrollsTheWholeScreen) {
  LiftConversationLimit();
  PutConsoleGlyph(1, 1, '1');
  PutConsoleGlyph(2, 1, '2');
  PutConsoleGlyph(25, 1, 'L');
  SetConsoleCursor({25, 2});
  Write("\x1b[44m\n");
  EXPECT_EQ(ConsoleCell(1, 1).glyph, '2');
  EXPECT_EQ(ConsoleCell(24, 1).glyph, 'L');
  // The line that comes in is light grey on black even though a blue background was just chosen;
  // unlike an erase, a scroll ignores the current colour.
  EXPECT_EQ(ConsoleCell(25, 1), (ScreenCell{' ', 0x07}));
  EXPECT_EQ(ConsoleCursor().line, 25);
  EXPECT_EQ(ConsoleCursor().column, 2);
}

TEST_F(ScreenTest, LiftedLimitLetsSequencesReachTheStatusLines) {
  LiftConversationLimit();
  Write("\x1b[25;79HQ");
  EXPECT_EQ(ConsoleCell(25, 79).glyph, 'Q');
  FillScreen('x', 0x70);
  Write("\x1b[2J");
  EXPECT_EQ(LineText(25), std::string(80, ' '));
  LimitToConversation();
  EXPECT_TRUE(consoleScreen.limited);
  Write("\x1b[25;1H");
  EXPECT_EQ(ConsoleCursor().line, 23);
}

TEST_F(ScreenTest, MalformedSequencesAreSwallowedWhole) {
  // Eighteen parameters. The attribute must stay 0x07, so the sequence is dropped as a whole:
  // neither the leading 1 for bright nor the closing 31 for red may take effect.
  const std::string manyParameters = "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;31m";
  const std::string longNumber = "\x1b[" + std::string(300, '7') + "m";
  // Where a sequence is swallowed, "ok" starts at column 1 with the colour unchanged. "99999C"
  // thus differs from "99C", which is obeyed up to column 80. The literal for ESC 7 is split in
  // two because the compiler would read the 7 as another hex digit of the escape.
  const struct {
    std::string bytes;
    const char* line5;  // what line 5 starts with
    const char* line6;
    unsigned char attribute;
  } cases[] = {
      {"\x1bXok", "ok", "", 0x07},  // ESC followed by anything but "["
      {"\x1b"
       "7ok",
       "ok", "", 0x07},
      {"\x1b[?25lok", "ok", "", 0x07},  // private sequences
      {"\x1b[=7hok", "ok", "", 0x07},
      {"\x1b[?1;31mok", "ok", "", 0x07},
      {"\x1b[5zok", "ok", "", 0x07},  // unknown finals
      {"\x1b[6nok", "ok", "", 0x07},
      {"\x1b[2 qok", "ok", "", 0x07},  // intermediate byte
      {"\x1b[1:31mok", "ok", "", 0x07},
      {manyParameters + "ok", "ok", "", 0x07},  // too many parameters
      {"\x1b[99999Cok", "ok", "", 0x07},        // huge parameter
      {longNumber + "ok", "ok", "", 0x07},      // overlong
      {"\x1b[31\r\nok", "", "ok", 0x07},        // a control byte ends the sequence and is acted on
      {"\x1b[1;3\x1b[32mok", "ok", "", 0x02},   // so does ESC, which starts a new one
      {"\x1b\x1b[31mok", "ok", "", 0x04},
      {"\x1b[\xb0ok", "\xb0ok", "", 0x07},  // as does a glyph byte, which is shown
      {"\x1b\rok", "ok", "", 0x07},
      {"\x1b[31mok\x1b[0m", "ok", "", 0x07},
  };
  for (const auto& c : cases) {
    ScreenReset();
    SetConsoleCursor({5, 1});
    Write(c.bytes);
    std::string line5 = c.line5;
    std::string line6 = c.line6;
    // Padding to 80 makes the whole line count, so a stray byte of the sequence anywhere on it
    // fails the case.
    EXPECT_EQ(LineText(5), line5 + std::string(80 - line5.size(), ' ')) << testing::PrintToString(c.bytes);
    EXPECT_EQ(LineText(6), line6 + std::string(80 - line6.size(), ' ')) << testing::PrintToString(c.bytes);
    EXPECT_EQ(ConsoleAttribute(), c.attribute) << testing::PrintToString(c.bytes);
    // The private "?25l" must be swallowed too, not hide the cursor.
    EXPECT_TRUE(ConsoleCursorShown()) << testing::PrintToString(c.bytes);
  }
}

TEST_F(ScreenTest, ASequenceSplitAcrossWritesStillActs) {
  // The first write ends within a number: the 3 must be kept until the 1 arrives, to make 31, red.
  Write("\x1b[3");
  Write("1m");
  Write("ok");
  EXPECT_EQ(LineText(1, 1, 3), "ok ");
  EXPECT_EQ(ConsoleCell(1, 1).attribute, 0x04);
}

TEST_F(ScreenTest, RawOperationsForTheOtherUnits) {
  FillScreen('x', 0x1E);
  PutConsoleGlyph(2, 1, 'B');
  Write("\x1b[44m");
  ScrollConversation();
  EXPECT_EQ(ConsoleCell(1, 1), (ScreenCell{'B', 0x1E}));
  EXPECT_EQ(LineText(23), std::string(80, ' '));
  EXPECT_EQ(ConsoleCell(23, 40).attribute, 0x07);  // light grey whatever the colour
  EXPECT_EQ(LineText(24), std::string(80, 'x'));
  EXPECT_EQ(LineText(25), std::string(80, 'x'));

  ClearConsoleLines(24, 30, kStatusAttribute);
  EXPECT_EQ(ConsoleCell(24, 1), (ScreenCell{' ', 0x70}));
  EXPECT_EQ(ConsoleCell(25, 80), (ScreenCell{' ', 0x70}));
  EXPECT_EQ(ConsoleCell(23, 1).attribute, 0x07);

  // A raw put stores ESC as a glyph and starts no sequence; the cell keeps the 0x70 from the
  // clearing.
  PutConsoleGlyph(24, 3, '\x1b');
  EXPECT_EQ(ConsoleCell(24, 3), (ScreenCell{'\x1b', 0x70}));
  PutConsoleGlyph(26, 1, 'q');  // off the screen: nothing
  PutConsoleGlyph(1, 81, 'q');
  EXPECT_EQ(ConsoleCell(26, 1), ScreenCell{});

  // Each coordinate is brought into range by itself, 30 to 25 and -4 to 1. The conversation limit
  // does not apply here, so the cursor may be set on a status line.
  SetConsoleCursor({30, -4});
  EXPECT_EQ(ConsoleCursor().line, 25);
  EXPECT_EQ(ConsoleCursor().column, 1);
  ShowConsoleCursor(false);
  EXPECT_FALSE(ConsoleCursorShown());
  ScreenReset();
  EXPECT_TRUE(ConsoleCursorShown());
  EXPECT_EQ(ConsoleCell(24, 1), ScreenCell{});
}

TEST_F(ScreenTest, ChangesAreMarkedForTheRenderer) {
  // The reset before the test may have left marks, so they are cleared by hand to see which ones
  // each operation sets.
  consoleScreen.changed = false;
  consoleScreen.lineChanged.fill(false);
  SetConsoleCursor({7, 1});
  EXPECT_TRUE(consoleScreen.changed);
  Write("a");
  EXPECT_TRUE(consoleScreen.lineChanged[6]);
  EXPECT_FALSE(consoleScreen.lineChanged[5]);
  consoleScreen.changed = false;
  PutConsoleGlyph(25, 1, 'a');
  EXPECT_TRUE(consoleScreen.changed);
  EXPECT_TRUE(consoleScreen.lineChanged[24]);
  consoleScreen.changed = false;
  ShowConsoleCursor(false);
  EXPECT_TRUE(consoleScreen.changed);
}

// A screen with a distinct glyph and colour on every line, so that any cell written or moved shows.
void PaintEveryCell() {
  for (int line = 1; line <= kScreenLines; ++line) {
    // The line's own number, 1 to 25, serves as its attribute, so a line that scrolls still shows
    // where it came from.
    ClearConsoleLines(line, line, static_cast<unsigned char>(line));
    // Glyphs run from '!' to 'z', never a blank. Cell 1,1 gets 33 + 8 = 41, a ')', while cell 2,1
    // gets 33 + 15 = 48, a '0'.
    for (int column = 1; column <= kScreenColumns; ++column)
      PutConsoleGlyph(line, column, static_cast<unsigned char>('!' + (line * 7 + column) % 90));
  }
}

TEST_F(ScreenTest, WrittenTextActsAsItsBytesOneByOne) {
  const std::string row(80, '\xdb');
  const struct {
    const char* what;
    bool lifted;  // sequences may reach the status lines
    CursorPosition start;
    std::string before;  // written byte by byte first: colours, a half-read sequence
    std::string text;
  } cases[] = {
      {"a run that ends the line wraps at once", false, {5, 75}, "\x1b[1;32m", "abcdef"},
      {"a run that fills line 23 scrolls once", false, {23, 1}, "", row},
      {"runs over several lines", false, {21, 3}, "\x1b[44m", row + row + row + "tail"},
      {"control bytes break runs", false, {1, 1}, "", std::string("ab\tc\bd\re\nf\x07g\0h\x01\x7f\xff\n\n", 19)},
      {"a line feed on line 23 keeps no column", false, {23, 40}, "", "xy\nz"},
      {"sequences inside text", false, {10, 70}, "", "12\x1b[0;1;31m345\x1b[3D67\x1b[K89\x1b[2J0"},
      {"a sequence cut by the last write ends here", false, {2, 2}, "\x1b[1;3", "4mblue"},
      {"an ESC cut by the last write", false, {2, 2}, "\x1b", "Xtext"},
      {"from a status line", false, {24, 30}, "", "x" + row},
      {"with the limit lifted", true, {25, 79}, "\x1b[25;79H", "\x1b[24;1Hstatus\x1b[25;75Habcdefg"},
      {"broken sequences", false, {3, 1}, "", "\x1b[?25hA\x1b[1;99999mB\x1b[\nC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleScreen expected;
    // The order matters: the first round fills expected from the reference, and the second
    // compares the fast writer with it.
    for (bool byteByByte : {true, false}) {
      ScreenReset();
      PaintEveryCell();
      if (c.lifted) LiftConversationLimit();
      SetConsoleCursor(c.start);
      // Written the same way in both rounds, so any difference comes from the text alone.
      Write(c.before);
      // Painting marked every line. Clearing the marks here leaves just those the text makes, and
      // both writers must mark the same lines.
      consoleScreen.lineChanged.fill(false);
      consoleScreen.changed = false;
      if (byteByByte) {
        WriteInConversationByteByByte(c.text);
        expected = consoleScreen;
        continue;
      }
      ConsoleWriteConversation(c.text);
      for (int line = 1; line <= kScreenLines; ++line) {
        for (int column = 1; column <= kScreenColumns; ++column)
          ASSERT_EQ(ConsoleCell(line, column), expected.cells[line - 1][column - 1]) << line << "," << column;
        const auto index = static_cast<size_t>(line - 1);
        EXPECT_EQ(consoleScreen.lineChanged[index], expected.lineChanged[index]) << "line " << line;
      }
      EXPECT_EQ(ConsoleCursor().line, expected.cursor.line);
      EXPECT_EQ(ConsoleCursor().column, expected.cursor.column);
      EXPECT_EQ(ConsoleAttribute(), expected.attribute);
      // Text that ends inside a sequence must leave both readers at the same point, or the next
      // write would be read differently.
      EXPECT_EQ(consoleScreen.readState, expected.readState);
      EXPECT_TRUE(consoleScreen.changed);
    }
  }
}

}  // namespace
