#include "door/session/paging.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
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
      {"R starts again from the first line",
       {"R", " ", "\r"},
       Lines(1, 23) + kMore + Lines(1, 23) + kMore + Lines(24, 46) + kMore + Lines(47, 60),
       false},
      {"digits, ESC and Ctrl-X are no answers",
       {"7", "\x1b", "\x18", "Y", "Y"},
       Lines(1, 23) + kMore + Lines(24, 46) + kMore + Lines(47, 60),
       false},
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
  EXPECT_EQ(Show(Lines(1, 30)),
            "\r\n" + Lines(1, 23) + std::string(MorePromptText(false)) + erase + Lines(24, 30) + "\r\n");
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

// Returns size bytes of one line that never reaches column 80: each 40 glyphs go back to column 1.
std::string Overprinted(size_t size) {
  std::string text;
  for (size_t at = 0; at < size; ++at) text += at % 41 == 40 ? '\r' : 'a';
  return text;
}

TEST_F(PagingTest, FilesAreReadIn1024ByteBlocks) {
  // A line across a block boundary is two pieces, and an abort key is looked at between them.
  for (size_t size : {size_t{1024}, size_t{1025}, size_t{2048}, size_t{2049}}) {
    CallerTypes("\x18");
    std::string received = Show(Overprinted(size));
    EXPECT_EQ(received, Displayed(Overprinted(1024) + "\r\n")) << size;
  }
  // Without an abort key every byte arrives, the last block short.
  EXPECT_EQ(Show(Overprinted(2049)), Displayed(Overprinted(2049)));
  EXPECT_EQ(Show(""), Displayed(""));
}

TEST_F(PagingTest, PausesAndLineCountsDoNotDependOnWhereBlocksEnd) {
  // Lines of 7 to 82 bytes (at most 80 columns, so none wraps), so page
  // boundaries fall anywhere in a block and lines cross blocks.
  std::vector<std::string> lines;
  std::string file;
  for (int n = 1; n <= 200; ++n) {
    lines.push_back(std::string(static_cast<size_t>(5 + (n * 37) % 76), static_cast<char>('a' + n % 26)) + "\r\n");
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
  EXPECT_EQ(Show(file),
            Displayed(expected.substr(0, expected.find(kMore)) + kMore + file.substr(file.find(lines[23]))));
  EXPECT_TRUE(PagingNonStop());
  EXPECT_EQ(PagingLineCount(), (200 + 1) % 23);
}

TEST_F(PagingTest, AClearScreenCodeClearsOnlyTheConversationLocally) {
  DrawStatus(StatusView::Normal);
  LocalWrite("old text\r\n");
  const std::string file = "\x1b[2Jfresh\r\nsecond\r\n";
  EXPECT_EQ(Show(file), Displayed("\x1b[2J\x1b[H" + file.substr(4)));
  EXPECT_EQ(ScreenLine(1), "fresh");
  EXPECT_EQ(ScreenLine(2), "second");
  EXPECT_EQ(ConversationText().find("old text"), std::string::npos);
  EXPECT_NE(ScreenLine(24).find("14:02"), std::string::npos) << "the status lines stay";
}

// Returns a SAUCE description as art tools append it: the comment block of
// the given lines, when any, then the 128-byte record naming their number.
std::string Sauce(const std::string& title, const std::vector<std::string>& comments) {
  std::string block;
  if (!comments.empty()) block = "COMNT";
  for (const std::string& line : comments) block += (line + std::string(64, ' ')).substr(0, 64);
  std::string record = "SAUCE00" + (title + std::string(35, ' ')).substr(0, 35) + std::string(20, ' ') +
                       std::string(20, ' ') + "20261224" + std::string(4, '\0') + "\x01\x01" + std::string(8, '\0');
  record += static_cast<char>(comments.size());
  record += std::string(1 + 22, '\0');
  EXPECT_EQ(record.size(), 128u);
  return block + record;
}

TEST_F(PagingTest, ASauceDescriptionAtTheEndIsNeverShown) {
  const std::string art = "\x1b[0;1;36m\xdb\xdb\xb2\xb1\xb0 art\r\n\x1b[0m";
  const struct {
    const char* what;
    std::string file;
    std::string shown;
  } cases[] = {
      {"a record after the end-of-file byte", art + "\x1a" + Sauce("Title", {}), art},
      {"a comment block before it", art + "\x1a" + Sauce("Title", {"by someone", "for a pack"}), art},
      {"escape codes in the record", art + "\x1a" + Sauce("\x1bP+q\x1b\\ \x1b[2J", {"\x1bPq#"}), art},
      {"no end-of-file byte", art + Sauce("Title", {}), art},
      {"a comment count whose block is missing", art + "\x1a" + Sauce("Title", {}).replace(104, 1, "\x03"), art},
      {"a record that is not the file's end", art + "\x1a" + Sauce("Title", {}) + "more\r\n",
       art + "\x1a" + Sauce("Title", {}) + "more\r\n"},
      {"a file too short for a record", "SAUCE00 only\r\n", "SAUCE00 only\r\n"},
      {"the record alone", "\x1a" + Sauce("Title", {}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.file), Displayed(c.shown)) << c.what;
  // A description after exactly 1024 bytes of art leaves the art its one block.
  CallerAnswers({"C"});
  const std::string block = Lines(1, 100).substr(0, 1024);
  EXPECT_EQ(Show(block + "\x1a" + Sauce("Title", {"x"})),
            Displayed(block.substr(0, block.find("line 24")) + kMore + block.substr(block.find("line 24"))));
}

TEST_F(PagingTest, TheDisplaysColoursComeBackAfterAPrompt) {
  // Colours built up over several sequences from the display's yellow: bold white on blue, then blinking.
  const std::string file = "\x1b[44m\x1b[37m" + Lines(1, 10) + "\x1b[5m" + Lines(11, 60);
  const std::string start = file.substr(0, file.find("line 24"));
  const std::string resumed = "\x1b[0;1;5;37;44m";
  const struct {
    const char* what;
    std::initializer_list<std::string> answers;
    std::string shown;
  } cases[] = {
      {"Y", {"Y", "Y"}, start + kMore + resumed + Lines(24, 46) + kMore + resumed + Lines(47, 60)},
      {"C", {"C"}, start + kMore + resumed + Lines(24, 60)},
      {"N ends in yellow", {"N"}, start + kMore + "\r\n"},
      {"R starts again in yellow", {"R", "N"}, start + kMore + start + kMore + "\r\n"},
  };
  for (const auto& c : cases) {
    CallerAnswers(c.answers);
    EXPECT_EQ(Show(file), Displayed(c.shown)) << c.what;
    PagingReset();
    PagingStartCall();
  }
  // After press-any-key too; a file in the display's own yellow gets nothing more.
  CallerAnswers({" "});
  EXPECT_EQ(Show("@\x1b[31m" + Lines(2, 30)),
            Displayed(std::string(1, '\0') + "\x1b[31m" + Lines(2, 24) + kAnyKey + "\x1b[0;1;31m" + Lines(25, 30)));
  CallerAnswers({"Y"});
  EXPECT_EQ(Show(Lines(1, 30)), Displayed(Lines(1, 23) + kMore + Lines(24, 30)));
  EXPECT_EQ(AnswersLeft(), 0u);
}

TEST_F(PagingTest, RowsPastColumn80CountForTheMorePrompt) {
  // Art drawn row after row with no line ends: a prompt after the 23rd row, where the 24th would begin.
  std::string art;
  for (int row = 0; row < 30; ++row)
    art += "\x1b[3" + std::to_string(row % 8) + "m" + std::string(80, static_cast<char>('A' + row));
  // The colour set just before the 24th row's first glyph goes before the prompt, and again after it.
  const size_t row24 = art.find(std::string(80, 'X'));
  CallerAnswers({"Y"});
  EXPECT_EQ(Show(art), Displayed(art.substr(0, row24) + kMore + "\x1b[0;1;37m" + art.substr(row24)));
  // Lines of 200 columns fill three rows each.
  const std::string wide = std::string(200, '=') + "\r\n";
  std::string file;
  for (int n = 0; n < 7; ++n) file += wide;
  CallerAnswers({"Y"});
  EXPECT_EQ(Show(file + Lines(1, 5)), Displayed(file + Lines(1, 2) + kMore + Lines(3, 5)));
  EXPECT_EQ(AnswersLeft(), 0u);
}

TEST_F(PagingTest, ANonStopDisplayCountsEveryRowAndHomesAfterEveryClear) {
  // Past the first pause, blocks on blocks of lines that each fill two rows,
  // then a clear screen far into the file.
  std::string rest;
  for (int n = 0; n < 400; ++n)
    rest += std::string(100 + static_cast<size_t>(n % 50), static_cast<char>('a' + n % 26)) + "\r\n";
  CallerAnswers({"C"});
  EXPECT_EQ(Show(Lines(1, 23) + rest + "\x1b[2J" + Lines(1, 5)),
            Displayed(Lines(1, 23) + kMore + rest + "\x1b[2J\x1b[H" + Lines(1, 5)));
  // 800 rows and 5 lines after the pause, and the line end after the display.
  EXPECT_EQ(PagingLineCount(), (800 + 5 + 1) % 23);
  EXPECT_EQ(ScreenLine(1), "line 1");
}

// A long non-stop display's last rows may still be being followed when the
// prompt after it goes; the output after it counts on from them exactly, so a
// key typed ahead is swallowed at the page boundary they put it at, neither a
// line sooner nor later.
TEST_F(PagingTest, AfterALongNonStopDisplayAKeyIsSwallowedWhereItsRowsPutTheBoundary) {
  std::string rest;
  for (int n = 0; n < 400; ++n)
    rest += std::string(100 + static_cast<size_t>(n % 50), static_cast<char>('a' + n % 26)) + "\r\n";
  // Counted when a key waits at a line end, or at the press-any-key prompt after the display.
  for (const bool prompted : {false, true}) {
    SCOPED_TRACE(prompted ? "a prompt after the display" : "lines after the display");
    PagingStartCall();
    if (prompted) CallerAnswers({"C", " "});
    else CallerAnswers({"C"});
    const size_t threadsBefore = ThreadsRunning();
    Show(Lines(1, 23) + rest);
    if (prompted) {
      PressAnyKey();
      // A thread joined may stay listed for a moment after.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (ThreadsRunning() > threadsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_LE(ThreadsRunning(), threadsBefore) << "the display's follower outlived the wait after it";
    }
    // 800 rows after the pause, and the line end after the display.
    const int counted = (800 + 1) % 23;
    for (int line = counted; line < 21; ++line) NewLines(1);
    CallerReceived();
    CallerTypes("a");
    NewLines(1);  // the 22nd line: no boundary
    EXPECT_FALSE(PortRxEmpty()) << "swallowed a line before the boundary";
    NewLines(1);  // the 23rd
    EXPECT_TRUE(PortRxEmpty()) << "not swallowed at the boundary";
    EXPECT_EQ(PagingLineCount(), 0);
    NewLines(5);
    EXPECT_EQ(PagingLineCount(), 5);
    CallerReceived();
  }
}

TEST_F(PagingTest, EveryClearScreenInAFileHomesTheCallersCursor) {
  EXPECT_EQ(Show("one\r\n\x1b[2Jtwo\x1b[2J\r\n"), Displayed("one\r\n\x1b[2J\x1b[Htwo\x1b[2J\x1b[H\r\n"));
  // One split by a block's end.
  const std::string before = Overprinted(1022);
  EXPECT_EQ(Show(before + "\x1b[2Jx"), Displayed(before + "\x1b[2J\x1b[Hx"));
  EXPECT_EQ(ScreenLine(1), "x");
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
      {{" "}, "a blank"},   {{"7"}, "a digit"},
      {{"\r"}, "Enter"},    {{"\x0b"}, "Ctrl-K"},
      {{"\x18"}, "Ctrl-X"}, {{"\x1b", "\b", "\x01", "\x7f", "z"}, "ESC, backspace, Ctrl-A and DEL are ignored"},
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
