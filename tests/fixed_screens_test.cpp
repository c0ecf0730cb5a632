/*
 * Checks the fixed screens in their plain and graphics forms. Most checks compare exact bytes, box
 * characters and escape sequences included. Picture instead plays the lines through the console
 * screen and reads back the glyphs, so the two forms can be compared without their colours and
 * cursor moves.
 */
#include "app/fixed_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/configuration.h"
#include "door/console/screen.h"

namespace {

// Returns the glyphs that lines leave on a fresh screen, as a caller's terminal shows them.
std::vector<std::string> Picture(const std::vector<std::string>& lines) {
  // The screen is shared by the whole process: it is cleared before drawing and again after
  // reading, so no picture shows through the next.
  ScreenReset();
  // CR LF brings each line back to the first column; the cast keeps bytes such as 0xDB from
  // turning negative where char is signed.
  for (const std::string& line : lines)
    for (char byte : line + "\r\n") ConsoleWriteByte(static_cast<unsigned char>(byte));
  std::vector<std::string> glyphs;
  for (int line = 1; line <= kConversationLines; ++line) {
    std::string row;
    for (int column = 1; column <= kScreenColumns; ++column) row += static_cast<char>(ConsoleCell(line, column).glyph);
    glyphs.push_back(row);
  }
  ScreenReset();
  return glyphs;
}

TEST(FixedScreensTest, GraphicsModeDrawsThePlainPicture) {
  EXPECT_EQ(Picture(TitleScreenLines(true)), Picture(TitleScreenLines(false)));
  EXPECT_EQ(Picture(CommandSummaryLines(true)), Picture(CommandSummaryLines(false)));
  EXPECT_EQ(Picture(HelpBoxLines(true)), Picture(HelpBoxLines(false)));
}

TEST(FixedScreensTest, TheTitleBox) {
  const std::vector<std::string> lines = TitleScreenLines(false);
  ASSERT_EQ(lines.size(), 11u);
  const std::string indent(11, ' ');
  EXPECT_EQ(lines[0], indent + "\xDB" + std::string(58, '\xDF') + "\xDB");
  EXPECT_EQ(lines[1], indent + "\xDB" + std::string(58, ' ') + "\xDB");
  // The texts fill the 58 columns between the walls: 24 + 11 + 23 here, 23 + 12 + 23 in the next
  // row.
  EXPECT_EQ(lines[6], indent + "\xDB" + std::string(24, ' ') + "PCBoard/Gap" + std::string(23, ' ') + "\xDB");
  EXPECT_EQ(lines[7], indent + "\xDB" + std::string(23, ' ') + "Noticor Door" + std::string(23, ' ') + "\xDB");
  EXPECT_EQ(lines[10], indent + "\xDB" + std::string(58, '\xDC') + "\xDB");
  for (int row = 0; row < 3; ++row) {
    const std::string& logo = LogoRows()[static_cast<size_t>(row)];
    EXPECT_EQ(logo.size(), 50u);
    EXPECT_EQ(lines[static_cast<size_t>(2 + row)], indent + "\xDB    " + logo + "    \xDB");
    const std::string drawn = std::string(" ") + "\xB6\xB7\xBA\xBD\xC0\xC2\xC4\xC7\xD0\xD2\xD3\xD6";
    EXPECT_EQ(logo.find_first_not_of(drawn), std::string::npos) << "row " << row;
  }
  const std::vector<std::string> graphics = TitleScreenLines(true);
  EXPECT_EQ(graphics[0].substr(0, 20), "\x1b[39m\x1b[11C\x1b[0;1;33m\xDB");
  // Blanks are skipped by moving the cursor, and the wall's colour carries over from the row
  // above, so rows depend on being sent in order.
  EXPECT_EQ(graphics[1], "\x1b[11C\xDB\x1b[58C\xDB");
  EXPECT_EQ(graphics[6], "\x1b[11C\xDB\x1b[24C\x1b[32mPCBoard/Gap\x1b[23C\x1b[33m\xDB");
  EXPECT_EQ(graphics[2], "\x1b[11C\xDB\x1b[36m    " + LogoRows()[0] + "    \x1b[33m\xDB");
}

TEST(FixedScreensTest, TheCommandSummaryAndHelpBoxes) {
  const std::vector<std::string> summary = CommandSummaryLines(false);
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[0], "   \xDA" + std::string(72, '\xC4') + "\xBF");
  EXPECT_EQ(summary[1], "   \xB3     (A)dd News, (H)elp, (G)raphics Toggle, (P)age Sysop, (R)enumber    \xB3");
  EXPECT_EQ(summary[2], "   \xB3            (V)iew/Delete News, (Q)uit to Menu, (QU)it to BBS           \xB3");
  EXPECT_EQ(summary[3], "   \xC0" + std::string(72, '\xC4') + "\xD9");
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(CommandSummaryLines(true)[0].rfind("\x1b[39m\x1b[3C", 0), 0u);
  EXPECT_EQ(CommandSummaryLines(true)[2].rfind(
                "\x1b[3C\x1b[0;1;36m\xB3\x1b[12C\x1b[0;1;33m(\x1b[0;1;31mV\x1b[0;1;33m)\x1b[0;1;32miew/Delete", 0),
            0u);

  const std::vector<std::string> help = HelpBoxLines(false);
  ASSERT_EQ(help.size(), 11u);
  const std::string indent(11, ' ');
  EXPECT_EQ(help[0], indent + "\xDA" + std::string(56, '\xC4') + "\xBF");
  EXPECT_EQ(help[1],
            indent + "\xB3 (A)dd      \xC4\xC4\x10 Begin entry of a new NEWS entry" + std::string(9, ' ') + "\xB3");
  EXPECT_EQ(help[8],
            indent + "\xB3 (QU) Quit  \xC4\xC4\x10 Quit and return to the BBS" + std::string(14, ' ') + "\xB3");
  EXPECT_EQ(help[10], indent + "\xC0" + std::string(56, '\xC4') + "\xD9");
  // 11 of indent, two walls and 56 between them.
  for (const std::string& line : help) EXPECT_EQ(line.size(), 69u);
  // The cursor steps back over the blank and the arrow overwrites it, so the glyphs still match
  // the plain row.
  EXPECT_NE(HelpBoxLines(true)[1].find("\x1b[0;1;34m\xC4\xC4 \x1b[D\x10 \x1b[0;1;35mBegin"), std::string::npos);
}

TEST(FixedScreensTest, CentringRoundsHalvesToEven) {
  // The blanks are half of what 80 columns leave. The first two rows hold only while versionText
  // has four characters: (80 - 22) / 2 = 29 and (80 - 12) / 2 = 34.
  const struct {
    std::string text;
    size_t blanks;
  } cases[] = {
      {"Noticor - Version " + versionText, 29},
      {"Version " + versionText, 34},
      {std::string(11, 'x'), 34},  // 34.5 goes to the even 34
      {std::string(21, 'x'), 30},  // 29.5 goes to 30
      {std::string(80, 'x'), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CentredIn80(c.text), std::string(c.blanks, ' ') + c.text) << c.text.size();
}

}  // namespace
