/*
 * Drives AddNews with the answers a caller would type and checks what is left behind: the entry's
 * plain and graphics copies, news.entryCount and the text the caller received. Script supplies the
 * answers before the call, in the order of the prompts: style, title, expiration date, body lines,
 * editor command. CallerReceived yields only the text since its last call, so a test that loops
 * over cases reads it once a round.
 */
#include "app/add_news.h"

#include <gtest/gtest.h>

#include "app/command_menu.h"
#include "door/system/file_operations.h"
#include "tests/adding_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Stops just before the offered default, so each test appends it, as in "1? " or "2? ".
const std::string kStylePrompt = "News format Style: (1,2), (H)elp, (I)mport, (Q)uit, (Enter)=";

class AddNewsTest : public AddingFixture {
 protected:
  // Writes entries 1 to count.
  void WriteEntries(int count) {
    // Files and entryCount must agree, since the next entry is expected under the number after the
    // count: 4 written here makes the new one 5.
    for (int n = 1; n <= count; ++n) WriteEntry(n, "00-00-00", "old");
    news.entryCount = count;
  }
};

TEST_F(AddNewsTest, TheDefaultStyleAndBothCopiesAsLaidOut) {
  // Only 1 or 2 is ever offered: "2.0" counts as 2, while "7", "0" and an empty setting fall back
  // to 1.
  const struct {
    std::string configured;
    std::string offered;
    int style;
  } cases[] = {{"2", "2", 2}, {"7", "1", 1}, {"", "1", 1}, {"01", "1", 1}, {"2.0", "2", 2}, {"0", "1", 1}};
  const TypedEntry entry{"00-00-00", "05-06-24", "Default", {"body one", " "}};
  int number = 0;
  for (const auto& c : cases) {
    news.settings.defaultStyle = c.configured;
    // The first Enter takes the offered style and the one after the title keeps the date 00-00-00.
    // In the body a lone "." stands for a blank line, expected in the file as one space, and the
    // empty line after it ends the typing.
    Script({"\r", "Default\r", "\r", "body one\r.\r\r", "s\r"});
    AddNews();
    ++number;
    ASSERT_EQ(news.entryCount, number) << c.configured;
    EXPECT_EQ(FileLines(PlainName(number)), PlainCopyLines(entry, c.style)) << c.configured;
    EXPECT_EQ(FileLines(GraphicsName(number)), GraphicsCopyLines(entry, c.style, news.settings.configuredColours));
    const std::string shown = CallerReceived();
    EXPECT_EQ(shown.find(kStylePrompt + c.offered + "? \r\n"), 0u) << shown;
    EXPECT_NE(shown.find("\r\nNews #00" + std::to_string(number) + " saved!\r\n\r\n"), std::string::npos);
  }
}

TEST_F(AddNewsTest, OtherAnswersAskAgainAndQLeaves) {
  Script({"3\r", "x\r", "q\r"});
  AddNews();
  EXPECT_EQ(CallerReceived(), kStylePrompt + "1? 3\r\n" + kStylePrompt + "1? X\r\n" + kStylePrompt + "1? Q\r\n\r\n");
  EXPECT_EQ(Files(), Lines{});
}

TEST_F(AddNewsTest, AnEmptyTitleLeavesNothing) {
  WriteEntries(2);
  Script({"2\r", "\r"});
  AddNews();
  EXPECT_EQ(news.entryCount, 2);
  // Two entries with two copies each; a third entry begun would show as more than 4.
  EXPECT_EQ(Files().size(), 4u);
  EXPECT_EQ(CallerReceived(), kStylePrompt + "1? 2\r\n\r\n News Title\r\n(" + std::string(50, '-') + ")\r\n \r\n\r\n");
}

TEST_F(AddNewsTest, TheTitleTakesFiftyCharacters) {
  // 10 characters and 40 make exactly 50, so the XYZ typed after them must be dropped.
  const std::string fifty = "The Fifty " + std::string(40, 't');
  Script({"1\r", fifty + "XYZ\r", "\r", "\r", "s\r"});
  AddNews();
  EXPECT_EQ(FileLines(PlainName(1)), PlainCopyLines({"00-00-00", "05-06-24", fifty, {}}, 1));
}

TEST_F(AddNewsTest, TheExpirationDateIsNeverInThePast) {
  const std::string retry = "That date is older than today's date!  Please retry.\r\n";
  // Today is 05-06-24 here. 12-31-23 is refused although its month and day are later, so the year
  // has to count first; 01-01-30 passes for the same reason.
  const struct {
    std::vector<std::string> dates;
    std::string stamp;
    int refusals;
  } cases[] = {
      {{"\r"}, "00-00-00", 0},
      {{"05-06-24\r"}, "05-06-24", 0},  // today
      {{"05-05-24\r", "12-31-23\r", "06-01-24\r"}, "06-01-24", 2},
      {{"01-01-30\r"}, "01-01-30", 0},
  };
  int number = 0;
  for (const auto& c : cases) {
    Script({"1\r", "Dated\r"});
    Script(c.dates);
    Script({"\r", "s\r"});
    AddNews();
    ++number;
    EXPECT_EQ(FileLines(PlainName(number))[0], c.stamp);
    const std::string shown = CallerReceived();
    EXPECT_EQ(Occurrences(shown, retry), c.refusals) << c.stamp;
    // The date is asked once more than it is refused: 2 refusals make 3 prompts.
    EXPECT_EQ(Occurrences(shown, " News Expiration Date\r\n(00-00-00)\r\n "), c.refusals + 1);
  }
}

TEST_F(AddNewsTest, TheStylePictureDrawsTheSameInBothModes) {
  const Lines plain = StylePictureLines(false);
  ASSERT_EQ(plain.size(), 12u);
  EXPECT_EQ(plain[0], "");
  // Box-drawing bytes of code page 437. This line, the style 2 caption and the bottom border are
  // each 79 columns wide, so the right edges meet.
  EXPECT_EQ(plain[2], "\xC4\xC4\xC4\xC4\xC4\xB4 00-00-00 \xC3" + std::string(47, '\xC4') + "\xB4 Description \xB3");
  EXPECT_EQ(plain[4], "  News Style #1");
  EXPECT_EQ(plain[9], " \xB3 News Style #2" + std::string(62, ' ') + "\xB3");
  EXPECT_EQ(plain[10], " \xC0" + std::string(76, '\xC4') + "\xD9");
  EXPECT_EQ(plain[11], "");
  const Lines graphics = StylePictureLines(true);
  EXPECT_EQ(graphics[1].substr(0, 13), "\x1b[0;1;31m\x1b[5C");
  EXPECT_EQ(graphics[4], "\x1b[37mNews Style #1");
  EXPECT_EQ(graphics[10], plain[10]);
  // On the screen the two are the same picture, but for the style 1 caption at the margin.
  Lines expected;
  // Trailing blanks don't show on a screen row. For an empty line find_last_not_of gives npos, and
  // npos + 1 wraps to 0, which leaves the line empty.
  for (const std::string& line : plain) expected.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  expected[4] = "News Style #1";
  door.caller.graphicsMode = true;
  ClearScreen();
  for (const std::string& line : graphics) PrintLine(line);
  for (int row = 1; row <= 12; ++row) EXPECT_EQ(ScreenLine(row), expected[static_cast<size_t>(row - 1)]) << row;
  // H shows it and asks again.
  door.caller.graphicsMode = false;
  // Drops the picture printed above, so that the next comparison starts at the style prompt.
  CallerReceived();
  Script({"h\r", "q\r"});
  AddNews();
  std::string picture;
  for (const std::string& line : plain) picture += line + "\r\n";
  EXPECT_EQ(CallerReceived(), kStylePrompt + "1? H\r\n" + picture + kStylePrompt + "1? Q\r\n\r\n");
}

TEST_F(AddNewsTest, ImportFromTwoFilesAfterAMissingName) {
  DoorRunsInConferenceDirectory();
  WriteEntries(4);
  WriteBytes(dir / "Plain.txt", "Plain first\r\n\r\nPlain last");
  WriteBytes(dir / "PLAIN.TXT", "the other file\r\n");
  // The literal is split because the "a" of "after" would otherwise be read as another hex digit
  // of \x1a. That byte, Ctrl-Z, ends the text, so the words behind it must not reach the entry.
  WriteBytes(dir / "colour.ans",
             "\x1b[31mRed\nsecond\n\x1a"
             "after the end\n");
  // Either missing name leads back to the style prompt, hence three times "i". Plain.txt must win
  // over PLAIN.TXT by its exact case, while COLOUR.ANS still finds colour.ans.
  Script({"i\r", "nothere.txt\r", "i\r", "Plain.txt\r", "missing.ans\r", "i\r", "Plain.txt\r", "COLOUR.ANS\r", "\r"});
  AddNews();
  EXPECT_EQ(news.entryCount, 5);
  EXPECT_EQ(ReadBytes(PlainName(5)), "00-00-00\r\nPlain first\r\n\r\nPlain last\r\n");
  EXPECT_EQ(ReadBytes(GraphicsName(5)), "00-00-00\r\n\x1b[31mRed\r\nsecond\r\n");
  EXPECT_FALSE(FileExists(PlainName(6)));
  const std::string shown = CallerReceived();
  const std::string ascii = " Enter ASCII Name of News to Import: ";
  const std::string ansi = " Enter  ANSI Name of News to Import: ";
  EXPECT_NE(shown.find("I\r\n\r\n" + ascii + "nothere.txt\r\n(nothere.txt Not Found)\r\n\r\n" + kStylePrompt),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find(ansi + "missing.ans\r\n(" + "missing.ans Not Found)\r\n\r\n" + kStylePrompt), std::string::npos);
  EXPECT_NE(shown.find(ansi + "COLOUR.ANS\r\n\r\n News Expiration Date\r\n(00-00-00)\r\n \r\n"
                              "Files imported as News Entry #005\r\n\r\n"),
            std::string::npos)
      << shown;
}

TEST_F(AddNewsTest, AFullNewsAreaTakesNoMore) {
  const std::string full = "News area is full (999 entries)!\r\n";
  // Full from the start: nothing is asked.
  news.entryCount = 999;
  AddNews();
  EXPECT_EQ(CallerReceived(), full);
  EXPECT_EQ(news.entryCount, 999);
  // The last number taken while the entry was typed: the editor keeps it, to be aborted.
  news.entryCount = 998;
  // The count says 998 but a file numbered 999 exists, so the entry is refused only on saving,
  // after it was typed.
  for (int n = 1; n <= 999; ++n) WriteBytes(PlainName(n), "00-00-00\r\n");
  Lines unchanged = Files();
  AddStyleOne("kept\r\r", {"s\r", "a\r", "y\r"});
  EXPECT_EQ(news.entryCount, 998);
  EXPECT_NE(CallerReceived().find("S\r\n\r\n" + full + "\r\n(A), (C)"), std::string::npos);
  // And an import.
  DoorRunsInConferenceDirectory();
  WriteBytes(dir / "a.txt", "a\r\n");
  // One file serves as both copies, and the last Enter answers the date.
  Script({"i\r", "a.txt\r", "a.txt\r", "\r"});
  AddNews();
  EXPECT_EQ(news.entryCount, 998);
  EXPECT_NE(CallerReceived().find(full), std::string::npos);
  unchanged.push_back("a.txt");
  EXPECT_EQ(Files(), unchanged);
}

TEST_F(AddNewsTest, TheMenusACommand) {
  // The first q leaves the style prompt; the second q and the n are left for the menu, so that
  // RunCommandMenu returns.
  Script({"a\r", "q\r", "q\r", "n"});
  RunCommandMenu();
  EXPECT_NE(CallerReceived().find("Noticor Command? A\r\n\r\n\r\n" + kStylePrompt + "1? Q\r\n\r\n"), std::string::npos);
}

}  // namespace
