#include "app/line_editor.h"

#include <gtest/gtest.h>

#include "door/session/paging.h"
#include "door/session/program_end.h"
#include "door/system/file_operations.h"
#include "tests/adding_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Adds helpers for long numbered bodies and for comparing what lines look like once drawn.
class LineEditorTest : public AddingFixture {
 protected:
  // Returns lines 1 to count of the typed text "<prefix>1\r<prefix>2\r...".
  static std::string Numbered(const std::string& prefix, int count) {
    std::string keys;
    for (int i = 1; i <= count; ++i) keys += prefix + std::to_string(i) + "\r";
    return keys;
  }
  // The body to expect from the keys that Numbered returns for the same prefix and count.
  static Lines NumberedLines(const std::string& prefix, int count) {
    Lines lines;
    for (int i = 1; i <= count; ++i) lines.push_back(prefix + std::to_string(i));
    return lines;
  }
  // Returns the rows 1 to count of the local screen after lines were printed on a cleared screen.
  static Lines DrawnOnScreen(const Lines& lines) {
    ClearScreen();
    for (const std::string& line : lines) PrintLine(line);
    Lines rows;
    // Reading the rows back from the screen gives the characters where they ended up, so lines
    // with cursor moves and lines with plain blanks can be compared.
    for (int row = 1; row <= static_cast<int>(lines.size()); ++row) rows.push_back(ScreenLine(row));
    return rows;
  }
};

// The lines are 72 columns long. The blank at the split goes into neither part: 59 + 1 + 12
// columns become a kept line of 59 and a carry of 12. A last blank before column 40 does not
// count, and the line then stays whole with an empty carry.
TEST(WrapTypedLineTest, SplitsAtTheLastBlankFromColumn40) {
  const std::string a59(59, 'a'), b12(12, 'b');
  const struct {
    std::string line;
    std::string kept, carry;
  } cases[] = {
      {a59 + " " + b12, a59, b12},  // blank in column 60
      {std::string(38, 'x') + " " + std::string(33, 'y'), std::string(38, 'x') + " " + std::string(33, 'y'),
       ""},                                                                                             // column 39
      {std::string(39, 'x') + " " + std::string(32, 'y'), std::string(39, 'x'), std::string(32, 'y')},  // column 40
      {std::string(71, 'w') + " ", std::string(71, 'w'), ""},  // the 72nd key a blank
      {"a b " + std::string(50, 'c') + " " + std::string(17, 'd'), "a b " + std::string(50, 'c'), std::string(17, 'd')},
      {std::string(72, 'z'), std::string(72, 'z'), ""},
  };
  for (const auto& c : cases) {
    const WrappedLine wrapped = WrapTypedLine(c.line);
    EXPECT_EQ(wrapped.kept, c.kept) << c.line;
    EXPECT_EQ(wrapped.carry, c.carry) << c.line;
  }
}

TEST_F(LineEditorTest, TypingBecomesTheBody) {
  const std::string a59(59, 'a'), b12(12, 'b');
  const std::string noBlank = std::string(38, 'x') + " " + std::string(33, 'y');
  const struct {
    std::string typing;
    Lines body;
  } cases[] = {
      // A wrapped line, its carry finished on the next line, a "." line; keys typed ahead are all kept.
      {"first line\r" + a59 + " " + b12 + "cc\r.\r\r", {"first line", a59, b12 + "cc", " "}},
      // No blank in columns 40-72: the line stays whole (and without a CR), the next starts empty, again and again.
      {noBlank + std::string(72, 'z') + "end\r\r", {noBlank, std::string(72, 'z'), "end"}},
      {std::string(71, 'w') + " next\r\r", {std::string(71, 'w'), "next"}},
      // Backspace erases, and on an empty line does nothing.
      {"\b\babx\bc\r\r", {"abc"}},
      // Enter on an empty first line: no body at all.
      {"\r", {}},
      // Lower case is kept; control codes other than backspace and Enter go into the line as typed.
      {"Mixed Case\r"
       "a\x1b[1;31mb\x01\x07"
       "c\r\r",
       {"Mixed Case",
        "a\x1b[1;31mb\x01\x07"
        "c"}},
      // Line 99 is taken as typed: "." stays, an empty line stays, a wrap's carry is lost.
      {Numbered("l", 98) + ".\r",
       [] {
         Lines l = NumberedLines("l", 98);
         l.push_back(".");
         return l;
       }()},
      {Numbered("l", 98) + "\r",
       [] {
         Lines l = NumberedLines("l", 98);
         l.push_back("");
         return l;
       }()},
      {Numbered("l", 98) + a59 + " " + b12,
       [&] {
         Lines l = NumberedLines("l", 98);
         l.push_back(a59);
         return l;
       }()},
  };
  int number = 0;
  for (const auto& c : cases) {
    AddStyleOne(c.typing);
    ++number;
    // The row stops here if nothing was saved, as the checks below read the entry with this
    // number.
    ASSERT_EQ(news.entryCount, number) << c.typing;
    EXPECT_EQ(SavedBody(number), c.body) << c.typing;
    // The file holds four lines besides the body.
    EXPECT_EQ(FileLines(PlainName(number)).size(), 4 + c.body.size());
    // An answer left over would mean that the editor ended before it had taken all the keys.
    EXPECT_EQ(AnswersLeft(), 0u) << c.typing;
    CallerReceived();
  }
}

TEST_F(LineEditorTest, TheWrappedWordMovesToTheNextLineOnScreen) {
  const std::string a59(59, 'a'), b12(12, 'b');
  AddStyleOne("x\r" + a59 + " " + b12 + "\r\r");
  const std::string shown = CallerReceived();
  std::string erased;
  // One erasure for each letter of the carried word. The blank before the word stays on the
  // screen, though the saved line ends without it.
  for (int i = 0; i < 12; ++i) erased += "\b \b";
  EXPECT_NE(shown.find(" 2: " + a59 + " " + b12 + erased + "\r\n 3: " + b12 + "\r\n 4: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("    Start typing news.  (Enter)=End, (99 lines max, 72 chars/line).\r\n   (" +
                       std::string(72, '-') + ")\r\n 1: x\r\n"),
            std::string::npos);
  EXPECT_EQ(SavedBody(1), (Lines{"x", a59, b12}));
}

// Only the numbers 1 to 5 are accepted, and a blank before the number does no harm. Insert puts a
// line with a single blank before the given one, so it cannot add a line after the last. After a
// refused number the editor asks nothing more: if Edit still asked for text after 0, it would take
// the "s" as the new line and nothing would be saved.
TEST_F(LineEditorTest, DeleteEditAndInsertByLineNumber) {
  const std::string five = "one\rtwo\rthree\rfour\rfive\r\r";
  const Lines original = {"one", "two", "three", "four", "five"};
  const struct {
    std::vector<std::string> commands;
    Lines body;
    std::string shown;  // a text the commands show; empty for none to check
  } cases[] = {
      {{"d\r", "3\r", "s\r"}, {"one", "two", "four", "five"}, "Enter line (#) to delete? 3\r\nDeleted line #3\r\n"},
      {{"d\r", " 5\r", "s\r"}, {"one", "two", "three", "four"}, "Deleted line # 5\r\n"},
      {{"d\r", "0\r", "s\r"}, original, ""},
      {{"d\r", "6\r", "s\r"}, original, ""},
      {{"d\r", "\r", "s\r"}, original, ""},
      {{"d\r", "x\r", "s\r"}, original, ""},
      {{"i\r", "1\r", "s\r"}, {" ", "one", "two", "three", "four", "five"}, "Insert before what line (#)? 1\r\n"},
      {{"i\r", "5\r", "s\r"}, {"one", "two", "three", "four", " ", "five"}, ""},
      {{"i\r", "6\r", "s\r"}, original, ""},
      {{"i\r", "\r", "s\r"}, original, ""},
      {{"e\r", "2\r", "Two Again\r", "s\r"},
       {"one", "Two Again", "three", "four", "five"},
       "Enter line (#) to edit? 2\r\n\r\n   (" + std::string(72, '-') + ")\r\n 2: two\r\n 2: Two Again\r\n"},
      {{"e\r", "2\r", "\r", "s\r"}, original, ""},
      // Text typed inside a command is never a command: the line becomes "S" and nothing is saved until the prompt's S.
      {{"e\r", "5\r", "S\r", "s\r"}, {"one", "two", "three", "four", "S"}, ""},
      {{"e\r", "0\r", "s\r"}, original, ""},
      {{"e\r", "9\r", "s\r"}, original, ""},
  };
  int number = 0;
  for (const auto& c : cases) {
    // The five lines are typed anew for each row, so no change carries over from the row before.
    AddStyleOne(five, c.commands);
    ++number;
    ASSERT_EQ(news.entryCount, number) << c.commands[0] << c.commands[1];
    EXPECT_EQ(SavedBody(number), c.body) << c.commands[0] << c.commands[1];
    const std::string shown = CallerReceived();
    if (!c.shown.empty()) {
      EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    }
    EXPECT_EQ(AnswersLeft(), 0u);
  }
  // No row saved a second entry on the way.
  EXPECT_FALSE(FileExists(PlainName(number + 1)));
}

TEST_F(LineEditorTest, InsertIntoAFullBodyDoesNothing) {
  AddStyleOne(Numbered("l", 99), {"i\r", "1\r", "s\r"});
  EXPECT_EQ(SavedBody(1), NumberedLines("l", 99));
}

TEST_F(LineEditorTest, ContinueReopensTheLastLine) {
  AddStyleOne("hello\rthere\r\r", {"c\r", " world\r\r", "s\r"});
  EXPECT_EQ(SavedBody(1), (Lines{"hello", "there world"}));
  EXPECT_NE(CallerReceived().find("C\r\n\r\n   (" + std::string(72, '-') + ")\r\n 2: there world\r\n 3: "),
            std::string::npos);
  // With no body, typing starts at line 1.
  AddStyleOne("\r", {"c\r", "abc\r\r", "s\r"});
  EXPECT_EQ(SavedBody(2), (Lines{"abc"}));
}

TEST_F(LineEditorTest, FileImportKeepsNinetyNineLinesAndCutsLongOnes) {
  std::string many;
  for (int i = 1; i <= 120; ++i) many += "row " + std::to_string(i) + "\r\n";
  WriteBytes(dir / "many.txt", many);
  // The last line has no line end and must still be imported.
  WriteBytes(dir / "mixed.txt", "short\r\n" + std::string(100, 'L') + "\r\n\r\n.\r\nlast");
  const std::string tooMany = "Too many lines, complete file was not imported!\r\n";
  const struct {
    std::string typing;
    std::string file;
    size_t bodySize;
    Lines tail;  // the last lines of the body
    std::string shown;
  } cases[] = {
      {"\r",
       "many.txt",
       99,
       {"row 98", "row 99"},
       "Filename to Import? " + dir / "many.txt" + "\r\n" + tooMany + "File Imported!\r\n"},
      {"mine\rmore\r\r", "many.txt", 99, {"row 96", "row 97"}, tooMany},
      // A long line keeps 71 characters; empty lines and "." are taken as they are.
      {"first\r\r",
       "MIXED.TXT",
       6,
       {"first", "short", std::string(71, 'L'), "", ".", "last"},
       "Line #3 too long, end of line was not imported!\r\nFile Imported!\r\n"},
  };
  int number = 0;
  for (const auto& c : cases) {
    AddStyleOne(c.typing, {"f\r", dir / c.file + "\r", "s\r"});
    ++number;
    const Lines body = SavedBody(number);
    // The size must be right before the tail is taken, since stepping back further than the body
    // is long would leave the vector.
    ASSERT_EQ(body.size(), c.bodySize) << c.file;
    EXPECT_EQ(Lines(body.end() - static_cast<long>(c.tail.size()), body.end()), c.tail);
    EXPECT_NE(CallerReceived().find(c.shown), std::string::npos) << c.shown;
  }
  // A missing file changes nothing; an empty name asks nothing more.
  AddStyleOne("kept\r\r", {"f\r", "nothere.txt\r", "f\r", "\r", "s\r"});
  EXPECT_EQ(SavedBody(number + 1), (Lines{"kept"}));
  const std::string shown = CallerReceived();
  EXPECT_NE(shown.find("Filename to Import? nothere.txt\r\nFile (nothere.txt) not found!\r\n"), std::string::npos);
  // After an empty name the command prompt follows at once, with no message about a missing file.
  EXPECT_NE(shown.find("Filename to Import? \r\n\r\n(A), (C)"), std::string::npos) << shown;
}

TEST_F(LineEditorTest, AbortOnlyWithY) {
  // The first "s" answers the abort question and so does not save. It counts as no, just like
  // Enter and "n", and only the "y" ends the addition.
  AddStyleOne("one\r\r", {"a\r", "s\r", "a\r", "\r", "a\r", "n\r", "a\r", "y\r"});
  EXPECT_EQ(news.entryCount, 0);
  EXPECT_EQ(Files(), std::vector<std::string>{});
  const std::string shown = CallerReceived();
  EXPECT_EQ(Occurrences(shown, "Abort Addition (Enter)=no? "), 4);
  EXPECT_NE(shown.find("Abort Addition (Enter)=no? Y\r\nNews Entry Aborted!\r\n\x07"), std::string::npos) << shown;
  // The next addition starts with an empty body.
  AddStyleOne("\r");
  // The aborted entry used up no number, so this one is number 1.
  EXPECT_EQ(SavedBody(1), Lines{});
}

TEST_F(LineEditorTest, ListShowsTheHeaderAndPausesAfterLines18And40) {
  // With four entries in place the new one is number 5, which the header must show before it is
  // saved.
  news.entryCount = 4;
  WriteEntry(1, "00-00-00", "a");
  WriteEntry(2, "00-00-00", "b");
  WriteEntry(3, "00-00-00", "c");
  WriteEntry(4, "00-00-00", "d");
  // The two blanks answer the two pauses; with a pause more or less, the answers would no longer
  // fit the questions.
  AddStyleOne(Numbered("line ", 40) + "\r", {"l\r", " ", " ", "s\r"});
  const std::string shown = CallerReceived();
  const std::string pause(PressAnyKeyText(false));
  EXPECT_NE(shown.find("L\r\n\r\n  Area: General" + std::string(45, ' ') + "  News #: 5\r\n" + "  From: JOHN DOE" +
                       std::string(44, ' ') + "    Date: 05-06-24\r\n" + " Title: Title" + std::string(47, ' ') +
                       "Exp Date: 00-00-00\r\n\r\n   (" + std::string(72, '-') + ")\r\n 1: line 1\r\n"),
            std::string::npos)
      << shown;
  const size_t first = shown.find(pause);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(shown.rfind("18: line 18\r\n", first) + 13, first);
  const size_t second = shown.find(pause, first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(shown.rfind("40: line 40\r\n", second) + 13, second);
  EXPECT_EQ(Occurrences(shown, pause), 2);
  EXPECT_EQ(SavedBody(5).size(), 40u);
}

TEST_F(LineEditorTest, TitleChangesTitleAndStampWithoutTheDateTest) {
  // Enter at both questions keeps the title and the expiration date as they were.
  AddStyleOne("x\r\r", {"t\r", "\r", "\r", "s\r"});
  EXPECT_EQ(FileLines(PlainName(1)), PlainCopyLines({"00-00-00", "05-06-24", "Title", {"x"}}, 1));
  EXPECT_NE(CallerReceived().find("T\r\n\r\n Change News Title\r\n(Title" + std::string(45, ' ') + ")\r\n \r\n\r\n" +
                                  " News Expiration Date\r\n(00-00-00)\r\n \r\n"),
            std::string::npos);
  AddStyleOne("x\r\r", {"t\r", "New title\r", "01-01-20\r", "s\r"});
  // The new expiration date lies before the entry's own date and is taken all the same.
  EXPECT_EQ(FileLines(PlainName(2)), PlainCopyLines({"01-01-20", "05-06-24", "New title", {"x"}}, 1));
}

TEST_F(LineEditorTest, HelpBoxInBothModesDrawsTheSameScreen) {
  const Lines plain = EditorHelpLines(false);
  ASSERT_EQ(plain.size(), 13u);
  EXPECT_EQ(plain[0], "");
  // Nine blanks, a corner, 61 columns and a corner make 72; only the first line is empty.
  for (size_t i = 1; i < plain.size(); ++i) EXPECT_EQ(plain[i].size(), 72u) << i;
  EXPECT_EQ(plain[1], std::string(9, ' ') + "\xDA" + std::string(61, '\xC4') + "\xBF");
  EXPECT_EQ(plain[5], std::string(9, ' ') + "\xB3 (E)dit     \xC4\xC4\x10 Edit a line of the NEWS entry" +
                          std::string(16, ' ') + "\xB3");
  EXPECT_EQ(plain[12], std::string(9, ' ') + "\xC0" + std::string(61, '\xC4') + "\xD9");
  const Lines graphics = EditorHelpLines(true);
  // With graphics, "\x1b[9C" moves the cursor right in place of nine blanks, and "\x1b[D" moves it
  // back one so that the arrow head covers the blank just printed.
  EXPECT_EQ(graphics[5],
            "\x1b[9C\xB3 \x1b[33m(\x1b[31mE\x1b[33m)\x1b[32mdit\x1b[5C\x1b[34m\xC4\xC4 \x1b[D\x10 "
            "\x1b[35mEdit a line of the NEWS entry\x1b[16C\x1b[36m\xB3");
  door.caller.graphicsMode = false;
  const Lines plainScreen = DrawnOnScreen(plain);
  door.caller.graphicsMode = true;
  // Cursor moves leave the cells they pass as they are, so the two screens can match only because
  // the screen is cleared before each drawing.
  EXPECT_EQ(DrawnOnScreen(graphics), plainScreen);
  // H and ? both show it.
  door.caller.graphicsMode = false;
  // Drops what was sent while drawing, as the box is in there too and would be counted below.
  CallerReceived();
  AddStyleOne("\r", {"h\r", "?\r", "s\r"});
  EXPECT_EQ(Occurrences(CallerReceived(), plain[5]), 2);
}

TEST_F(LineEditorTest, ABodyLineWaitsWithoutTheIdleLimit) {
  Script({"1\r", "Title\r", "\r"});
  // An empty answer types nothing, so these waits only let time go by, until more than 240 seconds
  // have passed within the body line.
  for (int i = 0; i < 300; ++i) Script({""});
  Script({"late\r\r", "s\r"});
  AddNews();
  EXPECT_GT(SecondsSinceStart(), 240);
  EXPECT_EQ(SavedBody(1), (Lines{"late"}));
}

TEST_F(LineEditorTest, TheCommandPromptStillHasItsIdleLimit) {
  // The last Enter leaves the body empty and leads to the command prompt, where no answer is left
  // and the wait runs into the limit.
  Script({"1\r", "Title\r", "\r", "\r"});
  EXPECT_THROW(AddNews(), ProgramEnd);
  EXPECT_NE(CallerReceived().find("No Response In 4 Minutes!"), std::string::npos);
  // The end of the call drops the entry being written.
  EXPECT_EQ(news.entryCount, 0);
}

}  // namespace
