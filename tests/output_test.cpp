#include "door/session/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>

#include "door/console/screen.h"
#include "door/console/terminal.h"
#include "door/port/port.h"
#include "door/session/door_state.h"
#include "door/session/paging.h"
#include "door/session/session.h"

namespace {

// Reads all columns, trailing blanks included, so what it returns is compared with Padded text or
// a full 80-character line.
std::string LineText(int line) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(ConsoleCell(line, column).glyph);
  return text;
}

// The text must not be longer than a screen line: the subtraction is unsigned and would wrap to a
// huge length.
std::string Padded(std::string text) { return text + std::string(kScreenColumns - text.size(), ' '); }

// Status lines with recognisable contents, as the sysop console leaves them.
void DrawMarkedStatusLines() {
  // Clearing comes first because it sets the colour; PutConsoleGlyph takes none, and the cells are
  // later expected to hold kStatusAttribute still.
  ClearConsoleLines(24, 25, kStatusAttribute);
  for (int column = 1; column <= kScreenColumns; ++column) {
    PutConsoleGlyph(24, column, 'S');
    PutConsoleGlyph(25, column, static_cast<unsigned char>('0' + column % 10));
  }
}

void ExpectStatusLinesKept() {
  for (int column = 1; column <= kScreenColumns; ++column) {
    ASSERT_EQ(ConsoleCell(24, column), (ScreenCell{'S', kStatusAttribute})) << "column " << column;
    ASSERT_EQ(ConsoleCell(25, column), (ScreenCell{static_cast<unsigned char>('0' + column % 10), kStatusAttribute}))
        << "column " << column;
  }
}

// Runs the output operations with the caller's side of the port on a pipe.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(callerSide_), 0);
    // The test holds the write end open itself, so a blocking read of the empty pipe would never
    // return; this way it fails and ends the loop in CallerReceived.
    fcntl(callerSide_[0], F_SETFL, O_NONBLOCK);
    ResetSession();
    // A call under way, so each line break has its paging check.
    SessionStart();
    PortUseDevice(callerSide_[1]);
    DrawMarkedStatusLines();
    door.caller.graphicsMode = true;
    // Long pages, so that lineCount counts the paging checks.
    door.caller.pageLength = 1000;
  }
  // The port lets go of the pipe before it is closed, so that it keeps no descriptor number that a
  // later test's pipe may be given again.
  void TearDown() override {
    PortUseDevice(-1);
    close(callerSide_[0]);
    close(callerSide_[1]);
    ResetSession();
  }
  // Returns what the caller has received since the last call, once the port has written what it holds.
  std::string CallerReceived() {
    PortFlush();
    std::string bytes;
    char chunk[4096];
    ssize_t got;
    while ((got = read(callerSide_[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
    return bytes;
  }

  int callerSide_[2] = {-1, -1};
};

TEST_F(OutputTest, PrintTextSendsLineBreakAndBellInOrder) {
  const struct {
    const char* text;
    int beep, newline;
    bool local;
    const char* caller;
    // The paging checks expected, one for each line break, counted in local mode too.
    int checks;
    const char* shown;
    CursorPosition cursor;
  } cases[] = {
      {"", 0, 1, false, "\r\n", 1, "", {2, 1}},
      {"Hi", 0, 0, false, "Hi", 0, "Hi", {1, 3}},
      {"Hi", 0, 1, false, "Hi\r\n", 1, "Hi", {2, 1}},
      {"Hi", 1, 1, false, "Hi\r\n\a", 1, "Hi", {2, 1}},  // the bell follows the line break
      {"Hi", 1, 0, false, "Hi\a", 0, "Hi", {1, 3}},
      {"Hi", 1, 1, true, "", 1, "Hi", {2, 1}},     // local mode rings nothing
      {"Hi", 0, 2, false, "Hi", 0, "Hi", {1, 3}},  // only 1 ends the line
      {"Hi", 0, -1, false, "Hi", 0, "Hi", {1, 3}},
      {"Hi", 2, 0, false, "Hi", 0, "Hi", {1, 3}},  // only 1 rings
      {"Hi", -1, 1, false, "Hi\r\n", 1, "Hi", {2, 1}},
  };
  for (const auto& c : cases) {
    ScreenReset();
    door.localOnly = c.local;
    PagingStartCall();
    PrintText(c.text, c.beep, c.newline);
    std::string label = std::string(c.text) + " beep " + std::to_string(c.beep) + " newline " +
                        std::to_string(c.newline) + (c.local ? " local" : " remote");
    EXPECT_EQ(CallerReceived(), c.caller) << label;
    EXPECT_EQ(PagingLineCount(), c.checks) << label;
    EXPECT_EQ(LineText(1), Padded(c.shown)) << label;  // the bell never shows locally
    EXPECT_EQ(ConsoleCursor().line, c.cursor.line) << label;
    EXPECT_EQ(ConsoleCursor().column, c.cursor.column) << label;
  }
}

TEST_F(OutputTest, NewLinesWritesAtLeastOneLineBreakEachWithItsPagingCheck) {
  const struct {
    int count;
    int lines;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}};
  for (const auto& c : cases) {
    ScreenReset();
    PagingStartCall();
    NewLines(c.count);
    std::string expected;
    for (int i = 0; i < c.lines; ++i) expected += "\r\n";
    EXPECT_EQ(CallerReceived(), expected) << c.count;
    EXPECT_EQ(PagingLineCount(), c.lines) << c.count;
    EXPECT_EQ(ConsoleCursor().line, 1 + c.lines) << c.count;
  }
  door.localOnly = true;
  NewLines(2);
  EXPECT_EQ(CallerReceived(), "");
}

TEST_F(OutputTest, PrintIfGraphicsOnlyInGraphicsMode) {
  door.caller.graphicsMode = false;
  PrintIfGraphics("\x1b[0;1;31m");
  PrintText("x");
  EXPECT_EQ(CallerReceived(), "x");              // no escape bytes reach a plain caller
  EXPECT_EQ(ConsoleCell(1, 1).attribute, 0x07);  // and the local colour stays as it was

  door.caller.graphicsMode = true;
  PrintIfGraphics("\x1b[0;1;31m");
  PrintText("y");
  EXPECT_EQ(CallerReceived(), "\x1b[0;1;31my");
  // Bold red in the PC's attribute byte: red is 4 and bold adds 8, which gives 0x0C on a black
  // background.
  EXPECT_EQ(ConsoleCell(1, 2), (ScreenCell{'y', 0x0C}));
  EXPECT_EQ(LineText(1), Padded("xy"));  // the sequence itself is never shown

  door.localOnly = true;
  PrintIfGraphics("\x1b[0;1;32m");
  EXPECT_EQ(CallerReceived(), "");
  // The local colour follows the sequence even though the caller is sent nothing: green is 2, and
  // bold adds 8.
  EXPECT_EQ(ConsoleAttribute(), 0x0A);
}

// Each unit is backspace, blank, backspace, three bytes in all, so 28 units make 84 bytes; a count
// of 0 or below still sends one unit.
TEST_F(OutputTest, EraseBackSendsEraseUnits) {
  const struct {
    int count;
    size_t bytes;
  } cases[] = {{28, 84}, {1, 3}, {0, 3}, {-2, 3}, {45, 135}};
  for (const auto& c : cases) {
    EraseBack(c.count);
    std::string sent = CallerReceived();
    EXPECT_EQ(sent.size(), c.bytes) << c.count;
    for (size_t i = 0; i + 2 < sent.size(); i += 3) ASSERT_EQ(sent.substr(i, 3), "\b \b") << c.count;
  }
  ScreenReset();
  PrintText("Hello");
  // "Hello" leaves the cursor at column 6; two units bring it back to column 4 and blank the last
  // two letters.
  EraseBack(2);
  EXPECT_EQ(LineText(1), Padded("Hel"));
  EXPECT_EQ(ConsoleCursor().column, 4);
}

TEST_F(OutputTest, ClearScreenSendsTheCodeOfTheModeAndKeepsTheStatusLines) {
  const struct {
    bool graphics, local;
    const char* caller;
  } cases[] = {
      {false, false, "\x0c"},
      {true, false, "\x1b[2J\x1b[H"},
      {true, true, ""},
      {false, true, ""},
  };
  for (const auto& c : cases) {
    ScreenReset();
    DrawMarkedStatusLines();
    door.caller.graphicsMode = c.graphics;
    door.localOnly = c.local;
    // Thirty lines are more than the 23 of the conversation, so the screen has scrolled and is
    // full when it is cleared.
    for (int i = 0; i < 30; ++i) PrintLine("some text on a line");
    // Drops the bytes of those lines, so that the next read holds only what ClearScreen sent.
    CallerReceived();
    ClearScreen();
    EXPECT_EQ(CallerReceived(), c.caller);
    for (int line = 1; line <= kConversationLines; ++line) ASSERT_EQ(LineText(line), std::string(80, ' ')) << line;
    EXPECT_EQ(ConsoleCursor().line, 1);
    EXPECT_EQ(ConsoleCursor().column, 1);
    ExpectStatusLinesKept();
  }
}

TEST_F(OutputTest, LocalWriteOf80CharactersOnLine23ScrollsOnce) {
  PutConsoleGlyph(1, 1, 'F');
  PutConsoleGlyph(2, 1, 'N');
  SetConsoleCursor({23, 1});
  std::string full(80, '#');
  CursorPosition at = LocalWrite(full);
  EXPECT_EQ(at.line, 23);
  EXPECT_EQ(at.column, 1);
  EXPECT_EQ(ConsoleCursor().line, 23);
  EXPECT_EQ(LineText(1), Padded("N"));  // moved up exactly one line
  EXPECT_EQ(LineText(22), full);
  EXPECT_EQ(LineText(23), std::string(80, ' '));
  EXPECT_EQ(CallerReceived(), "");  // local only
  ExpectStatusLinesKept();
}

TEST_F(OutputTest, ThirtyLineBreaksKeepTheStatusLines) {
  // A blue background is set first, to show that the lines scrolled in are blank in the default
  // colour 0x07 and do not take on the current one.
  LocalWrite("\x1b[1;33;44mblue");
  CursorPosition at{};
  for (int i = 0; i < 30; ++i) at = LocalWrite("\r\n");
  EXPECT_EQ(at.line, 23);
  EXPECT_EQ(at.column, 1);
  for (int line = 1; line <= kConversationLines; ++line) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(ConsoleCell(line, column), (ScreenCell{' ', 0x07})) << line << "," << column;
    }
  }
  ExpectStatusLinesKept();
}

TEST_F(OutputTest, LocalWriteNeverTouchesTheStatusLines) {
  LocalWrite("top\x1b[2J");
  EXPECT_EQ(LineText(1), Padded(""));
  ExpectStatusLinesKept();
  LocalWrite("\x1b[24;1Hx\x1b[25;1H\x1b[K\x1b[J\x1b[1B\x1b[99B\x1b[u");
  EXPECT_LE(ConsoleCursor().line, 23);
  ExpectStatusLinesKept();

  // Whatever bytes come, lines 24-25 stay and the cursor ends inside lines 1-23.
  std::mt19937 random(437);
  // Whole sequences, cut-off ones and loose parameter characters are joined at random, so a
  // sequence may be finished by the piece after it. The run of 83 characters is longer than a line
  // and forces a wrap.
  const std::string pieces[] = {
      "\r\n",        "\n",       "\x1b[2J", "\x1b[K", "\x1b[J",       "\x1b[1J",
      "\x1b[25;80H", "\x1b[30B", "\x1b[s",  "\x1b[u", "\x1b[",        "\x1b",
      ";",           "7",        "\t",      "\b",     "\x1b[0;1;31m", std::string(83, '\xdb')};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = 0; i < 20; ++i) {
      // About one piece in three is a single byte of any value; the fixed seed repeats the same
      // texts on each run, so a failure can be reproduced.
      if (random() % 3 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % std::size(pieces)];
      }
    }
    CursorPosition at = LocalWrite(text);
    ASSERT_GE(at.line, 1);
    ASSERT_LE(at.line, kConversationLines);
  }
  ExpectStatusLinesKept();
}

TEST_F(OutputTest, LocalWriteFromTheStatusLinesScrollsFirst) {
  EXPECT_EQ(LocalWrite("").line, 1);  // empty: nothing written, position returned
  SetConsoleCursor({24, 30});
  LocalWrite("x");
  EXPECT_EQ(ConsoleCell(23, 1).glyph, 'x');
  EXPECT_EQ(ConsoleCursor().line, 23);
  EXPECT_EQ(ConsoleCursor().column, 2);
  ExpectStatusLinesKept();
}

TEST_F(OutputTest, StatusWriteKeepsColoursAndActsOnNothing) {
  // Removes the S marks of SetUp, because the line is compared as the text followed by blanks.
  ClearConsoleLines(24, 24, kStatusAttribute);
  SetConsoleCursor({24, 1});
  // The eleven visible characters and four control bytes take one cell each, so the cursor moves
  // from column 1 to 16; the carriage return does not send it back.
  StatusWrite(std::string(" 1 (Local) \r\x1b\x18\x19", 15));
  EXPECT_EQ(LineText(24), Padded(std::string(" 1 (Local) \r\x1b\x18\x19", 15)));
  for (int column = 1; column <= kScreenColumns; ++column) ASSERT_EQ(ConsoleCell(24, column).attribute, 0x70);
  EXPECT_EQ(ConsoleCursor().line, 24);
  EXPECT_EQ(ConsoleCursor().column, 16);

  SetConsoleCursor({24, 75});
  StatusWrite("14:02:59");  // no wrap: what does not fit is cut
  EXPECT_EQ(LineText(24).substr(74), "14:02:");
  EXPECT_EQ(ConsoleCell(25, 1).glyph, '1');  // line 25 as it was

  SetConsoleCursor({24, 1});
  StatusWrite("");
  EXPECT_EQ(ConsoleCursor().column, 1);
  EXPECT_EQ(CallerReceived(), "");
}

TEST_F(OutputTest, NothingReachesTheCallerOnceLocalOnly) {
  door.localOnly = true;
  PrintLineWithBell("text");
  NewLines(3);
  PrintIfGraphics("\x1b[0;1;33m");
  EraseBack(4);
  ClearScreen();
  EXPECT_EQ(CallerReceived(), "");
  // One check comes from the printed line and three from NewLines; erasing and clearing the screen
  // add none.
  EXPECT_EQ(PagingLineCount(), 4);
}

TEST_F(OutputTest, NothingIsSentWhileThePortIsClosed) {
  // Local mode stays off here, so it is the closed port alone that keeps the bytes from the
  // caller.
  PortUseDevice(-1);
  EXPECT_FALSE(PortIsOpen());
  PrintLineWithBell("text");
  ClearScreen();
  EXPECT_EQ(CallerReceived(), "");
  EXPECT_EQ(LineText(1), Padded(""));
}

// The terminal taken as a board's service leaves it: standard input and output
// no terminal, so there is no local console; given back at the end.
class NoLocalConsole {
 public:
  NoLocalConsole() {
    // Keeps copies of the real input and output, so that the test program can go on printing its
    // results after TerminalStart has looked at the replaced ones.
    const int input = dup(STDIN_FILENO), output = dup(STDOUT_FILENO);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    TerminalStart();
    // The streams come back at once, yet the terminal still counts as having no console until the
    // destructor calls TerminalRestore.
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    for (int fd : {input, output, nothing}) close(fd);
  }
  ~NoLocalConsole() { TerminalRestore(); }
};

TEST_F(OutputTest, WithNoLocalConsoleTheCallerGetsTheSameAndTheScreenIsLeftAlone) {
  // The output operations of a short display; returns what the caller got.
  auto showSomeOutput = [this] {
    PrintIfGraphics("\x1b[0;1;33m");
    PrintLineWithBell("A title " + std::string(100, '\xcd'));
    // Tabs, backspaces, cursor moves and more lines than the screen holds are included, as their
    // local effect depends on the cursor, which stays put when there is no console.
    for (int line = 0; line < 30; ++line) PrintLine("line " + std::to_string(line) + "\tand\b\x1b[5Cmore");
    EraseBack(3);
    PrintText("\n\n\x1b[25;1Hend");
    return CallerReceived();
  };
  const std::string withConsole = showSomeOutput();
  const int linesWithConsole = PagingLineCount();
  // Shows that the display does draw when there is a console, so the blank lines expected further
  // down mean something.
  EXPECT_NE(LineText(1), Padded(""));

  ScreenReset();
  DrawMarkedStatusLines();
  // Sets the line count back to 0, so that both runs are counted from the same start.
  PagingStartCall();
  {
    // Lives only in this block: its destructor gives the console back before the checks that
    // follow the block.
    NoLocalConsole service;
    ASSERT_TRUE(TerminalHasNoConsole());
    EXPECT_EQ(showSomeOutput(), withConsole);
    EXPECT_EQ(PagingLineCount(), linesWithConsole) << "the paging checks do not depend on the screen";
    for (int line = 1; line <= kConversationLines; ++line) EXPECT_EQ(LineText(line), Padded("")) << "line " << line;
    EXPECT_EQ(ConsoleCursor().line, 1);
    ExpectStatusLinesKept();
  }
  EXPECT_FALSE(TerminalHasNoConsole());
  LocalWrite("back");
  EXPECT_EQ(LineText(1), Padded("back"));
}

}  // namespace
