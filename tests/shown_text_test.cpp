/*
 * Checks how text for the caller is cut into rows, how its colours are followed and how two parts
 * followed apart are joined. A ShownText holds the state between calls (column, saved column,
 * colours, a half-read escape sequence), so the pieces of a text must be given in order.
 * ShownTextScan stops at a row end or a clear screen and returns the length taken, which the test
 * removes before it scans again; ShownTextTake follows a whole text at once.
 */
#include "door/session/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns each stretch of text as "length:end", scanning from a fresh screen.
std::string Stretches(const std::vector<std::string>& pieces) {
  // Indexed by the number of stretch.end, so the names must stand in the order of the StretchEnd
  // values.
  static const char* const kEnds[] = {"open", "line", "wrap", "clear"};
  ShownText shown;
  std::string found;
  for (const std::string& piece : pieces) {
    // A stretch may have length 0: a glyph that meets a full row left by an earlier piece first
    // reports the wrap and is taken by the next scan.
    for (std::string_view left = piece; !left.empty();) {
      const Stretch stretch = ShownTextScan(shown, left);
      found += std::to_string(stretch.length) + ":" + kEnds[static_cast<int>(stretch.end)] + " ";
      left.remove_prefix(stretch.length);
    }
    found += "| ";
  }
  return found + "column " + std::to_string(shown.column);
}

TEST(ShownTextTest, RowsEndAtLineFeedsAndAtGlyphsPastColumn80) {
  const std::string row(80, 'x');
  const struct {
    const char* what;
    std::vector<std::string> pieces;
    // The column is where the next glyph goes; 81 means a full row whose wrap is still to come. In
    // the saved column case "ab" and the save take 5 bytes and leave column 3, then 78 x fill the
    // row: 83:wrap. The other 2 x, the 3 byte restore and "c" make 6:open, and "c" at column 3
    // leaves column 4.
    std::string stretches;
  } cases[] = {
      {"a line", {"abc\r\n"}, "5:line | column 1"},
      {"80 glyphs fill the row without wrapping", {row + "\r\n"}, "82:line | column 1"},
      {"the 81st glyph wraps, not taken", {row + "y"}, "80:wrap 1:open | column 2"},
      {"200 glyphs are three rows", {std::string(200, 'z') + "\r\n"}, "80:wrap 80:wrap 42:line | column 1"},
      {"a wrap waits across pieces", {row, "y"}, "80:open | 0:wrap 1:open | column 2"},
      {"escape sequences take no columns",
       {"\x1b[0;1;31m" + row +
        "\x1b[K\x1b"
        "7\r\n"},
       "96:line | column 1"},
      {"cursor forward stops at column 80", {"\x1b[200Cab"}, "7:wrap 1:open | column 2"},
      {"cursor back and home",
       {row + "\x1b[3D"
              "abc\x1b[1;75H"
              "123456"},
       "100:open | column 81"},
      {"saved and restored column",
       {"ab\x1b[s" + row +
        "\x1b[u"
        "c"},
       "83:wrap 6:open | column 4"},
      {"tabs stop at multiples of 8, never past 80", {std::string(10, '\t') + "xy"}, "11:wrap 1:open | column 2"},
      {"backspace goes back, never past column 1", {"ab\b\b\b" + row}, "85:open | column 81"},
      {"other controls are glyphs, NUL and BEL none", {std::string("\x01\x10\x00\a", 4)}, "4:open | column 3"},
      {"a clear screen stops and homes", {"ab\x1b[2Jcd"}, "6:clear 2:open | column 3"},
      {"a clear split between pieces", {"ab\x1b[2", "Jc"}, "5:open | 1:clear 1:open | column 2"},
      {"only ESC [2J clears", {"\x1b[J\x1b[1J\x1b[?2J"}, "12:open | column 1"},
      {"a control byte breaks a sequence off", {"\x1b[2\rJ"}, "5:open | column 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Stretches(c.pieces), c.stretches) << c.what;
}

// Glyph runs are taken several bytes at a time: a byte that is no glyph stops
// the count wherever it falls, and every byte from a blank up, the controls
// the console draws and the high half among them, is one column.
TEST(ShownTextTest, EveryByteOfARunCountsWhereverTheRunStops) {
  // These 18 bytes leave out NUL, BEL, backspace, tab, line feed, carriage return and ESC, which
  // are no glyphs. Even the run twice over, 36 columns, cannot wrap.
  const std::string glyphs = "a\x01\x1f\x7f\x80\xff \xdb\x0b\x0c\x1a\x1c~\xb3\x10\xfe\x0e\x19";
  for (size_t at = 0; at <= glyphs.size(); ++at) {
    const std::string before = glyphs.substr(0, at);
    EXPECT_EQ(Stretches({before + "\r\nxy"}), std::to_string(at + 2) + ":line 2:open | column 3") << at;
    // The bell adds a byte but no column, and columns count from 1, so length and column come out
    // equal: with at = 3, 3 + 1 + 18 bytes end at column 22.
    EXPECT_EQ(Stretches({before + '\a' + glyphs}),
              std::to_string(glyphs.size() + at + 1) + ":open | column " + std::to_string(glyphs.size() + at + 1))
        << at;
    // The four bytes of the sequence move five columns: 22 bytes in all, ending at column 1 + 18 +
    // 5 = 24.
    EXPECT_EQ(Stretches({before + "\x1b[5C" + glyphs.substr(at)}),
              std::to_string(glyphs.size() + 4) + ":open | column " + std::to_string(glyphs.size() + 6))
        << at;
  }
}

TEST(ShownTextTest, OnlyAJAfterADigitOrASemicolonMayEndAClearScreen) {
  const struct {
    const char* text;
    // False is a promise that no clear screen ends in the text; true only says that one might.
    bool mayClear;
  } cases[] = {
      {"\x1b[2J", true},
      {"\x1b[0;2J", true},  // no clear (the first parameter is 0), but told apart only by reading it
      {"\x1b[2;J", true},
      {"J at the start may end one begun before", true},
      {"\x1b[J clears below the cursor only", false},
      {"a line by Jim, 2 J", false},
      {"\x1b[31;1mBody line 2 of an entry\r\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownTextMayClear(c.text), c.mayClear) << c.text;
    // A text that may not clear holds no clear screen, from any state of the reader before it.
    if (c.mayClear) continue;
    // Each prefix leaves the reader at another stage: plain text, after ESC, after the bracket,
    // within a parameter and after a semicolon.
    for (const char* before : {"", "\x1b", "\x1b[", "\x1b[2", "\x1b[2;"}) {
      ShownText shown;
      ShownTextTake(shown, before);
      for (std::string_view left = c.text; !left.empty();) {
        const Stretch stretch = ShownTextScan(shown, left);
        EXPECT_NE(stretch.end, StretchEnd::Clear) << c.text << " after " << before;
        left.remove_prefix(stretch.length);
      }
    }
  }
}

TEST(ShownTextTest, TheColoursInForceAsOneSequence) {
  const struct {
    const char* shown;
    // Begins with a reset, so it does not depend on the colours in force before it. Later codes
    // replace earlier ones of their kind: 33, 44, then 37 leave 37 and 44, with the 1 still set.
    // An incomplete extended colour or a sequence broken off by a control byte changes nothing.
    const char* sequence;
  } cases[] = {
      {"", "\x1b[0m"},
      {"\x1b[0;1;33m", "\x1b[0;1;33m"},
      {"\x1b[0;1;33m\x1b[44m\x1b[37m", "\x1b[0;1;37;44m"},
      {"\x1b[1;31m\x1b[22;44m", "\x1b[0;31;44m"},
      {"\x1b[4;5;7;8m\x1b[24;25;27m", "\x1b[0;8m"},
      {"\x1b[31m\x1b[m", "\x1b[0m"},
      {"\x1b[94;39;104m", "\x1b[0;104m"},
      {"\x1b[38;5;208;48;2;1;2;3m", "\x1b[0;38;5;208;48;2;1;2;3m"},
      {"\x1b[32m\x1b[38;5m", "\x1b[0;32m"},
      {"\x1b[1;31\rm", "\x1b[0m"},
      {"\x1b[?1;31m", "\x1b[0m"},
  };
  for (const auto& c : cases) {
    ShownText shown;
    ShownTextTake(shown, c.shown);
    EXPECT_EQ(ShownColoursSequence(shown.colours), c.sequence) << c.shown;
  }
}

// A text followed in two parts on two threads, the second from just after a
// line feed, joins into what following it whole gives; a part that comes back
// to a column saved before it does not join, and is followed again.
TEST(ShownTextTest, TwoPartsFollowedApartJoinAsFollowingInTurn) {
  const struct {
    const char* what;
    std::string first, second;
    // False where the second part needs a column only the first knows: the first saves column 31,
    // so after the restore just 50 of the 60 glyphs fit on the row.
    bool joins;
  } cases[] = {
      {"colours set in both parts", "\x1b[1;33;44mtitle\r\n", "\x1b[31mbody", true},
      {"none set in the second", "\x1b[5;7;38;5;208mblink\r\n", "plain text", true},
      {"a reset in the second", "\x1b[1;4;31;42m\r\n", "\x1b[0;36mcyan", true},
      {"a flag cleared in the second", "\x1b[1;4;35m\r\n", "\x1b[22mx", true},
      {"a malformed extended colour sets nothing", "\x1b[32m\r\n", "\x1b[38;5m", true},
      {"direct colour in the second", "\x1b[44m\r\n", "\x1b[38;2;1;2;3m", true},
      {"the second ends inside a sequence", "\x1b[0;1m\r\n", "ab\x1b[3", true},
      {"the first ends inside one, cut off by its line feed", "\x1b[31;1\n", "x\x1b[m", true},
      {"a cursor saved in the first and kept", "\x1b[10C\x1b[s\r\n", "abc", true},
      {"saved and restored in the second", "\x1b[5C\x1b[s\r\n", "\x1b[20C\x1b[s\x1b[3D\x1b[u" + std::string(70, '#'),
       true},
      {"wraps in the second", "\x1b[33m" + std::string(100, '=') + "\r\n", std::string(170, '*'), true},
      {"restored in the second, saved in the first", "\x1b[30C\x1b[s\r\n", "\x1b[u" + std::string(60, '#'), false},
  };
  for (const auto& c : cases) {
    ShownText whole;
    ShownTextTake(whole, c.first + c.second);
    // The second part starts from its own state, so that what it leaves unset can come from the
    // first: "plain text" joins with the blink and colour 208 set before it.
    ShownText first, second = ShownTextAfterLineFeed(), joined;
    ShownTextTake(first, c.first);
    ShownTextTake(second, c.second);
    ASSERT_EQ(ShownTextJoin(first, second, joined), c.joins) << c.what;
    if (!c.joins) continue;
    EXPECT_EQ(joined.column, whole.column) << c.what;
    EXPECT_EQ(joined.savedColumn, whole.savedColumn) << c.what;
    EXPECT_TRUE(joined.colours == whole.colours) << c.what << ": " << ShownColoursSequence(joined.colours);
    // The place within a sequence must carry over too: "ab\x1b[3" ends with one open, which later
    // text could finish.
    EXPECT_EQ(joined.read, whole.read) << c.what;
    EXPECT_EQ(joined.parameterCount, whole.parameterCount) << c.what;
    EXPECT_EQ(joined.parameters[0], whole.parameters[0]) << c.what;
  }
}

}  // namespace
