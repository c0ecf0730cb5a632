#include "app/ansi_html.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Returns the lines "1" to "count", each ended with CR LF.
std::string NumberedLines(int count) {
  std::string lines;
  for (int n = 1; n <= count; ++n) lines += std::to_string(n) + "\r\n";
  return lines;
}

}  // namespace

// What the caller's terminal shows, row by row, for the sequences a NEWS file holds.
TEST(AnsiHtmlTest, RowsAsAnEightyColumnDosTerminalShowsThem) {
  const struct {
    const char* what;
    std::string bytes;
    std::string html;
  } cases[] = {
      {"plain text", "Hello\r\nWorld", "Hello\nWorld"},
      {"bold is bright, a reset ends the run", "\x1b[1;31mRed\x1b[0m,ok", "<span class=\"f12\">Red</span>,ok"},
      {"dark colour, background, blink", "\x1b[5;44;33mX", "<span class=\"f6 b1 blink\">X</span>"},
      {"bold yellow the door's way", "\x1b[0;1;33mY\x1b[22mn",
       "<span class=\"f14\">Y</span><span class=\"f6\">n</span>"},
      {"reverse swaps the colours", "\x1b[31;7mR", "<span class=\"f0 b4\">R</span>"},
      {"concealed text takes its background", "\x1b[1;32;44;8mC", "<span class=\"f1 b1\">C</span>"},
      {"39 and 49 put the defaults back", "\x1b[33;41ma\x1b[39;49mb", "<span class=\"f6 b4\">a</span>b"},
      {"cursor forward leaves blank columns", "A\x1b[5CB", "A     B"},
      {"cursor forward stops at column 80", "\x1b[200CZ", std::string(79, ' ') + "Z"},
      {"cursor back overwrites", "ABCD\x1b[2DX", "ABXD"},
      {"carriage return overwrites", "abc\rX", "Xbc"},
      {"backspace stops at column 1", "\b\bab\bX", "aX"},
      {"a tab goes to the next eighth column", "a\tb", "a       b"},
      {"column 81 wraps to the next row", Repeat("x", 81), Repeat("x", 80) + "\nx"},
      {"80 columns then CR LF leave a blank row", Repeat("x", 80) + "\r\ny", Repeat("x", 80) + "\n\ny"},
      {"frames and blocks in UTF-8", "\xc9\xcd\xbb\xb0\xb1\xb2\xdb", "╔═╗░▒▓█"},
      {"control glyphs as the console draws them", "\x01\x0c\x7f\x1a", "☺♀⌂→"},
      {"NUL and the bell show nothing", std::string("a\x07\0b", 4), "ab"},
      {"markup characters as references", "<&>\"'", "&lt;&amp;&gt;&quot;&#39;"},
      {"trailing blanks on black are dropped", "ab   \x1b[31m   ", "ab"},
      {"blanks on a background stay", "\x1b[44m  \x1b[0m", "<span class=\"b1\">  </span>"},
      {"a blank on black joins the run around it", "\x1b[31ma \x1b[32m b",
       "<span class=\"f4\">a  </span><span class=\"f2\">b</span>"},
      {"blank rows between stay, at the end go", "a\r\n\r\n\r\nb\r\n\r\n", "a\n\n\nb"},
      {"a blank first row stays", "\r\nb", "\nb"},
      {"a clear starts a fresh screen below", "old\r\n\x1b[2Jnew", "old\nnew"},
      {"blank rows before a clear go", "old\r\n\r\n\r\n\x1b[2J\x1b[3;1Hnew", "old\n\n\nnew"},
      {"cursor up within the screen", "line1\r\nline2\x1b[A\rX", "Xine1\nline2"},
      {"cursor down stops at line 25", "\x1b[99Bz", Repeat("\n", 24) + "z"},
      {"absolute position", "\x1b[2;5HX", "\n    X"},
      {"save and restore", "ab\x1b[s\r\ncd\x1b[uX", "abX\ncd"},
      {"erase to the end of the line", "abcdef\x1b[3D\x1b[K", "abc"},
      {"erase to the start of the line", "abcdef\x1b[3D\x1b[1K", "    ef"},
      {"erase below", "ab\r\ncd\x1b[A\x1b[D\x1b[J", "a"},
      {"private sequences are dropped", "a\x1b[?25hb", "ab"},
      {"a parameter too large drops the sequence", "a\x1b[99999Cb", "ab"},
      {"too many parameters drop the sequence", "a\x1b[" + Repeat(";", 20) + "mb", "ab"},
      {"a line end cuts a sequence short", "a\x1b[3\r\nb", "a\nb"},
      {"ESC and the byte after it go", "a\x1bXb", "ab"},
      {"an OSC link is only text", "\x1b]8;;http://x\x1b\\link", "8;;http://xlink"},
      {"unknown finals change nothing", "a\x1b[5nb\x1b[3Sc", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiToHtml(c.bytes), c.html) << c.what;
}

// A file longer than the screen: the rows that scrolled off are final, and
// the cursor's moves reach only the 25 lines on the screen.
TEST(AnsiHtmlTest, MovesReachOnlyTheLinesStillOnTheScreen) {
  std::string expected, rows;
  for (int n = 1; n <= 30; ++n) {
    expected += (n == 7 ? "X" : std::to_string(n)) + (n < 30 ? "\n" : "");
    rows += std::to_string(n) + "\n";
  }
  // After 30 lines the screen shows lines 7 to 31: home is line 7.
  EXPECT_EQ(AnsiToHtml(NumberedLines(30) + "\x1b[HX"), expected);
  EXPECT_EQ(AnsiToHtml(NumberedLines(30) + "\x1b[99A\rX"), expected);
  // A clear after scrolling keeps every row shown before it.
  EXPECT_EQ(AnsiToHtml(NumberedLines(30) + "\x1b[2J\x1b[Hnew"), rows + "new");
}

// A page is written a piece at a time as the NEWS file is read: cut anywhere,
// even inside a sequence or a UTF-8 glyph's byte, the rows come out the same.
TEST(AnsiHtmlTest, PiecesGiveTheRowsOfTheWhole) {
  const std::string sample = "\x1b[2J\x1b[0;1;35m\xc9\xcd\xbb\x1b[5C\x1b[44;5m<&>\x1b[0m\r\n\x1b[s" +
                             NumberedLines(27) + "\x1b[u\x1b[3A\x1b[1;36m\xb0\xb1\xb2 \"end\"\x1b[K\r\n\t\x01";
  const std::string whole = AnsiToHtml(sample);
  for (size_t cut = 0; cut <= sample.size(); ++cut) {
    std::string html;
    AnsiHtmlWriter writer(html);
    writer.Write(sample.substr(0, cut));
    std::string first = html;
    html.clear();  // the publisher empties it after every piece
    writer.Write(sample.substr(cut));
    writer.Finish();
    ASSERT_EQ(first + html, whole) << "cut at " << cut;
  }
}

TEST(AnsiHtmlTest, ClassesNameTheDosColours) {
  EXPECT_EQ(AnsiClassesOf(0x07), "");
  EXPECT_EQ(AnsiClassesOf(0x0F), "f15");
  EXPECT_EQ(AnsiClassesOf(0x00), "f0");
  EXPECT_EQ(AnsiClassesOf(0x17), "b1");
  EXPECT_EQ(AnsiClassesOf(0xCE), "f14 b4 blink");
  EXPECT_EQ(AnsiClassesOf(0x87), "blink");
}

// Every byte becomes a glyph of well-formed UTF-8 that no parser reads as markup.
TEST(AnsiHtmlTest, EveryByteIsTextThatCannotBeMarkup) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text = HtmlText(std::string(1, static_cast<char>(byte)));
    ASSERT_FALSE(text.empty()) << byte;
    if (text[0] == '&') {
      EXPECT_TRUE(text == "&amp;" || text == "&lt;" || text == "&gt;" || text == "&quot;" || text == "&#39;") << byte;
      continue;
    }
    for (const char c : text)
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '<' && c != '>') << byte;
  }
  EXPECT_EQ(HtmlText("\x1b[31m</pre>"), "←[31m&lt;/pre&gt;");
  EXPECT_EQ(MarkupEscaped("a<b>&\"c'\xe2\x94\x80"), "a&lt;b&gt;&amp;&quot;c&#39;\xe2\x94\x80");
  std::string inXml;
  AppendHtmlTextInXml(inXml, "<a href=\"x\">&\xc4");
  EXPECT_EQ(inXml, "&amp;lt;a href=&amp;quot;x&amp;quot;&amp;gt;&amp;amp;─");
}
