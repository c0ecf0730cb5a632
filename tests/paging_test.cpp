#include "door/session/paging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/console/keyboard.h"
#include "door/session/program_end.h"
#include "tests/door_fixture.h"
#include "tests/test_support.h"

namespace {

const std::string kYellow = "\x1b[0;1;33m";
const std::string kMore = std::string(MorePromptText(true)) + "\x1b[45D\x1b[K" + kYellow;
const std::string kAnyKey = std::string(PressAnyKeyText(true)) + "\x1b[28D\x1b[K" + kYellow;

// Returns lines first to last of a numbered file, as the file holds them.
std::string Lines(int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n) text += "line " + std::to_string(n) + "\r\n";
  return text;
}

class PagingTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    door.caller.pageLength = 23;
  }

  // Shows a file of the given bytes; returns what the caller received for it.
  std::string Show(const std::string& bytes) {
    WriteBytes(dir / "NEWS", bytes);
    ShowFile(dir / "NEWS");
    return CallerReceived();
  }

  // Makes the line count stand at lines, as that many lines since a page boundary would.
  static void LinesCounted(int lines) {
    PagingStartCall();
    for (int line = 0; line < lines; ++line) PagingCountLine();
  }

  // What the caller receives around a file's own bytes.
  static std::string Displayed(const std::string& middle) { return "\r\n" + kYellow + middle + "\r\n"; }

  TempDirectory dir;
};

TEST(PagingPromptTest, PlainPromptsShowAsManyCharactersAsTheGraphicsOnes) {
  EXPECT_EQ(MorePromptText(false), "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay ");
  EXPECT_EQ(MorePromptText(false).size(), 45u);
  EXPECT_EQ(PressAnyKeyText(false), "Press [Any Key] To Continue ");
  EXPECT_EQ(PressAnyKeyText(false).size(), 28u);
}

TEST_F(PagingTest, MoreAfterLines23And46OfA60LineFile) {
  CallerAnswers({"Y", "y"});
  EXPECT_EQ(Show(Lines(1, 60)), Displayed(Lines(1, 23) + kMore + Lines(24, 46) + kMore + Lines(47, 60)));
  EXPECT_FALSE(PagingMoreEnabled());
  EXPECT_EQ(AnswersLeft(), 0u);
}

TEST_F(PagingTest, AnswersAtTheMorePrompt) {
  const struct {
    const char* what;
    std::initializer_list<std::string> answers;
    std::string shown;
    bool nonStopAfter;
  } cases[] = {
      {"N stops with one newline", {"N"}, Lines(1, 23) + kMore + "\r\n", false},
      {"C runs on to the end", {"C"}, Lines(1, 23) + kMore + Lines(24, 60), true},
      {"R starts again from the first line", {"R", " ", "\r"},
       Lines(1, 23) + kMore + Lines(1, 23) + kMore + Lines(24, 46) + kMore + Lines(47, 60), false},
      {"digits, ESC and Ctrl-X are no answers", {"7", "\x1b", "\x18", "Y", "Y"},
       Lines(1, 23) + kMore + Lines(24, 46) + kMore + Lines(47, 60), false},
  };
  for (const auto& c : cases) {
    CallerAnswers(c.answers);
    EXPECT_EQ(Show(Lines(1, 60)), Displayed(c.shown)) << c.what;
    EXPECT_EQ(AnswersLeft(), 0u) << c.what;
    EXPECT_EQ(PagingNonStop(), c.nonStopAfter) << c.what;
  }
}

TEST_F(PagingTest, PlainModeErasesThePromptWithBackspaces) {
  door.caller.graphicsMode = false;
  CallerAnswers({"Y"});
  std::string erase;
  for (int i = 0; i < 45; ++i) erase += "\b \b";
  EXPECT_EQ(Show(Lines(1, 30)), "\r\n" + Lines(1, 23) + std::string(MorePromptText(false)) + erase + Lines(24, 30) + "\r\n");
}

TEST_F(PagingTest, TheGraphicsTwinIsShownWhenItExists) {
  WriteBytes(dir / "NEWSG", "graphics\r\n");
  EXPECT_EQ(Show("plain\r\n"), Displayed("graphics\r\n"));
  door.caller.graphicsMode = false;
  EXPECT_EQ(Show("plain\r\n"), "\r\nplain\r\n\r\n");
}

TEST_F(PagingTest, AMissingFileShowsNothing) {
  ShowFile(dir / "NOSUCH");
  EXPECT_EQ(CallerReceived(), "");
  EXPECT_EQ(PagingLineCount(), 0);
}

TEST_F(PagingTest, FirstByteMarkers) {
  // "{" runs without a pause; the caller gets a NUL in the marker's place.
  EXPECT_EQ(Show("{" + Lines(2, 60)), Displayed(std::string(1, '\0') + Lines(2, 60)));
  EXPECT_EQ(AnswersLeft(), 0u);

  // "@" pauses with press-any-key, and a Ctrl-X typed meanwhile is only the answer to it.
  CallerAnswers({"\x18", "x"});
  EXPECT_EQ(Show("@" + Lines(2, 60)),
            Displayed(std::string(1, '\0') + Lines(2, 24) + kAnyKey + Lines(25, 47) + kAnyKey + Lines(48, 60)));
  EXPECT_EQ(PagingPausePrompt(), PausePrompt::More);
  EXPECT_EQ(AnswersLeft(), 0u);
}

TEST_F(PagingTest, CtrlXDuringTheDisplayEndsItAtTheNextPiece) {
  CallerTypes("\x18");
  EXPECT_EQ(Show(Lines(1, 60)), Displayed(Lines(1, 1) + "\r\n"));
  SysopTypes("\x0b");
  EXPECT_EQ(Show(Lines(1, 60)), Displayed(Lines(1, 1) + "\r\n"));
  // Any other key typed meanwhile is dropped.
  CallerTypes("q");
  CallerAnswers({"Y", "Y"});
  EXPECT_EQ(Show(Lines(1, 60)), Displayed(Lines(1, 23) + kMore + Lines(24, 46) + kMore + Lines(47, 60)));
}

TEST_F(PagingTest, FilesAreReadIn1024ByteBlocks) {
  // A line across a block boundary is two pieces, and an abort key is looked at between them.
  const struct {
    size_t size;
    size_t sent;
  } cases[] = {{1024, 1024}, {1025, 1024}, {2048, 1024}, {2049, 1024}};
  for (const auto& c : cases) {
    CallerTypes("\x18");
    std::string received = Show(std::string(c.size, 'a'));
    EXPECT_EQ(received, Displayed(std::string(c.sent, 'a') + "\r\n")) << c.size;
  }
  // Without an abort key every byte arrives, the last block short.
  EXPECT_EQ(Show(std::string(2049, 'b')), Displayed(std::string(2049, 'b')));
  EXPECT_EQ(Show(""), Displayed(""));
}

TEST_F(PagingTest, PausesAndLineCountsDoNotDependOnWhereBlocksEnd) {
  // Lines of 7 to 99 bytes, so page boundaries fall anywhere in a block and lines cross blocks.
  std::vector<std::string> lines;
  std::string file;
  for (int n = 1; n <= 200; ++n) {
    lines.push_back(std::string(static_cast<size_t>(5 + (n * 37) % 93), static_cast<char>('a' + n % 26)) + "\r\n");
    file += lines.back();
  }
  ASSERT_GT(file.size(), 8 * 1024u);
  std::string expected;
  for (int n = 1; n <= 200; ++n) {
    expected += lines[static_cast<size_t>(n - 1)];
    if (n % 23 == 0) {
      expected += kMore;
      CallerAnswers({"Y"});
    }
  }
  EXPECT_EQ(Show(file), Displayed(expected));
  EXPECT_EQ(AnswersLeft(), 0u);
  // Non-stop from the first pause on: the count goes on through the blocks, the closing line end included.
  CallerAnswers({"C"});
  EXPECT_EQ(Show(file), Displayed(expected.substr(0, expected.find(kMore)) + kMore + file.substr(file.find(lines[23]))));
  EXPECT_TRUE(PagingNonStop());
  EXPECT_EQ(PagingLineCount(), (200 + 1) % 23);
}

TEST_F(PagingTest, AClearScreenCodeClearsOnlyTheConversationLocally) {
  DrawStatus(StatusView::Normal);
  LocalWrite("old text\r\n");
  const std::string file = "\x1b[2Jfresh\r\nsecond\r\n";
  EXPECT_EQ(Show(file), Displayed(file));
  EXPECT_EQ(ScreenLine(1), "fresh");
  EXPECT_EQ(ScreenLine(2), "second");
  EXPECT_EQ(ConversationText().find("old text"), std::string::npos);
  EXPECT_NE(ScreenLine(24).find("14:02"), std::string::npos) << "the status lines stay";
}

TEST_F(PagingTest, NonStopSurvivesTheDisplayUntilCtrlKOrCtrlX) {
  CallerAnswers({"C"});
  Show(Lines(1, 30));
  ASSERT_TRUE(PagingNonStop());
  // Later output swallows keys at page boundaries.
  LinesCounted(22);
  CallerTypes("a");
  NewLines(1);
  EXPECT_TRUE(PortRxEmpty());
  EXPECT_TRUE(PagingNonStop());
  LinesCounted(22);
  CallerTypes("\x0b");
  NewLines(1);
  EXPECT_FALSE(PagingNonStop());
  CallerReceived();
  // A new display starts with pauses again.
  door.caller.pageLength = 0;
  NewLines(1);  // a page boundary with no page length: non-stop
  ASSERT_TRUE(PagingNonStop());
  door.caller.pageLength = 23;
  CallerReceived();
  CallerAnswers({"N"});
  EXPECT_EQ(Show(Lines(1, 30)), Displayed(Lines(1, 23) + kMore + "\r\n"));
}

TEST_F(PagingTest, PageLengthZeroNeverPausesAndSwallowsKeys) {
  door.caller.pageLength = 0;
  EXPECT_EQ(Show(Lines(1, 60)), Displayed(Lines(1, 60)));
  EXPECT_TRUE(PagingNonStop());
  // Outside a display a Ctrl-X taken at a line end only clears non-stop, until the next line sets it again.
  CallerTypes("\x18");
  NewLines(1);
  EXPECT_FALSE(PagingNonStop());
  EXPECT_TRUE(PortRxEmpty());
  NewLines(1);
  EXPECT_TRUE(PagingNonStop());
  CallerReceived();
  // During a display it brings the MORE prompt once (the display's leading newline takes the "a").
  CallerTypes("a\x18");
  CallerAnswers({"Y"});
  EXPECT_EQ(Show(Lines(1, 3)), Displayed(Lines(1, 1) + kMore + Lines(2, 3)));
  EXPECT_EQ(AnswersLeft(), 0u);
}

TEST_F(PagingTest, PressAnyKeyAcceptsAndIgnores) {
  const struct {
    std::initializer_list<std::string> keys;
    const char* what;
  } cases[] = {
      {{" "}, "a blank"},
      {{"7"}, "a digit"},
      {{"\r"}, "Enter"},
      {{"\x0b"}, "Ctrl-K"},
      {{"\x18"}, "Ctrl-X"},
      {{"\x1b", "\b", "\x01", "\x7f", "z"}, "ESC, backspace, Ctrl-A and DEL are ignored"},
  };
  for (const auto& c : cases) {
    CallerAnswers(c.keys);
    PressAnyKey();
    EXPECT_EQ(AnswersLeft(), 0u) << c.what;
    EXPECT_EQ(CallerReceived(), kAnyKey) << c.what;
  }
  // A local key without a character does not end it either.
  SysopAnswers({"\x1b[2~", "q"});
  PressAnyKey();
  EXPECT_EQ(AnswersLeft(), 0u);
}

TEST_F(PagingTest, PressAnyKeyTimesOutAfter240Seconds) {
  EXPECT_THROW(PressAnyKey(), ProgramEnd);
  EXPECT_GT(SecondsSinceStart(), 240);
  EXPECT_NE(CallerReceived().find("No Response In 4 Minutes!"), std::string::npos);
}

TEST_F(PagingTest, TheSysopsKeysActDuringOutput) {
  DrawStatus(StatusView::Normal);
  SysopTypes("\x1b[F");  // End: the keys' help
  NewLines(1);
  EXPECT_NE(ScreenLine(24).find("[F5] = Dos Shell"), std::string::npos);
  // A key with a character stays for the next prompt.
  SysopTypes("w");
  NewLines(1);
  EXPECT_EQ(PollKey(), 'W');
}

}  // namespace
