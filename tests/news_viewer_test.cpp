/*
 * Scripts a caller's answers, runs the news viewer over entries in a temporary directory, and
 * checks both the bytes the caller received and the files left on disk. A test writes its entries,
 * sets the entry count, queues the answers and only then starts the view, which takes them in
 * order for its questions and pauses alike. One test goes through the command menu, because
 * renumbering after a delete happens on the return to it. The last ones call the re-dating of a
 * single copy directly, to pin down its bytes and its failures.
 */
#include "app/news_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/command_menu.h"
#include "door/session/paging.h"
#include "door/system/file_operations.h"
#include "tests/menu_fixture.h"

namespace {

class NewsViewerTest : public MenuFixture {
 protected:
  // Writes entries 1..count and sets the entry count.
  void Entries(int count) {
    // Entry 2 gets the lines "entry 2 1" and "entry 2 2", its graphics copy "G:entry 2 1" and so
    // on, so the output tells which entry and which copy was shown.
    for (int n = 1; n <= count; ++n) WriteEntry(n, "00-00-00", "entry " + std::to_string(n));
    news.entryCount = count;
  }
  // Returns the entry headers the caller saw, in order, as "001 002 ...".
  std::string HeadersShown() {
    const std::string shown = CallerReceived();
    std::string headers;
    // "News #" is six characters long, so the three at + 6 are the number: "News #002 of 003" adds
    // "002". An entry shown twice is listed twice.
    for (size_t at = shown.find("News #"); at != std::string::npos; at = shown.find("News #", at + 1))
      headers += (headers.empty() ? "" : " ") + shown.substr(at + 6, 3);
    return headers;
  }
};

TEST_F(NewsViewerTest, WalksAndJumps) {
  // The first reply answers the opening question, the later ones the Continue question after each
  // entry. In the first case 2 opens entry 2, Enter goes on to 3, and a yes after the last entry
  // ends the walk.
  const struct {
    std::initializer_list<std::string> replies;
    const char* headers;
  } cases[] = {
      {{"2\r", "\r", "y\r"}, "002 003"},
      {{"9\r"}, ""},  // past the last entry: back at once
      {{"\r", "\r", "1\r", "n\r"}, "001 002 001"},
      {{"\r", "7\r"}, "001"},  // a jump past the last entry ends the walk
      {{"q\r"}, ""},
  };
  Entries(3);
  for (const auto& c : cases) {
    CallerAnswers(c.replies);
    ViewNews();
    EXPECT_EQ(HeadersShown(), c.headers);
    // The headers alone would not show a view that returned too early; the used-up replies do.
    EXPECT_EQ(AnswersLeft(), 0u) << c.headers;
  }
}

TEST_F(NewsViewerTest, AnEntryScreen) {
  Entries(3);
  CallerAnswers({"2\r", "n\r"});
  ViewNews();
  // The stamp line appears only as the date in the header, never in the body, and the typed n
  // comes back as a capital N.
  EXPECT_EQ(CallerReceived(),
            "\r\nNews: (V)iew, (Q)uit, (#), or (Enter)=1? 2\r\n"
            "\x0cNews #002 of 003, Expires (00-00-00)\r\n\r\nentry 2 1\r\nentry 2 2\r\n"
            "\r\nContinue: (Enter) or (Y)es, (N)o, (#), (E)dit, (D)elete? N\r\n");
}

TEST_F(NewsViewerTest, NoEntries) {
  ViewNews();
  EXPECT_EQ(CallerReceived(), "\r\nNo News Files to View!\r\n");
}

TEST_F(NewsViewerTest, LongEntriesPauseEvery23Lines) {
  WriteEntry(1, "00-00-00", "long", 50);
  news.entryCount = 1;
  CallerAnswers({"\r", " ", " ", "\r"});
  ViewNews();
  const std::string shown = CallerReceived();
  const std::string pause(PressAnyKeyText(false));
  EXPECT_EQ(Occurrences(shown, pause), 2);
  EXPECT_LT(shown.find("long 23\r\n"), shown.find(pause));
  EXPECT_EQ(shown.find("long 24\r\n"), shown.find(pause) + pause.size() + 28 * 3);
  EXPECT_NE(shown.find("long 46\r\n" + pause), std::string::npos);
}

TEST_F(NewsViewerTest, AMissingCopyShowsTheHeaderAndThreeEmptyLines) {
  Entries(1);
  RemoveFile(GraphicsName(1));
  door.caller.graphicsMode = true;  // the plain copy is not shown in its place
  CallerAnswers({"\r", "\r"});
  ViewNews();
  // The date comes from the copy being shown, so without one the header stops after the count. The
  // first line end closes the header and the next three are the empty lines.
  EXPECT_NE(CallerReceived().find("News #001 of 001\r\n\r\n\r\n\r\n\x1b[0;1;32mContinue"), std::string::npos);
}

TEST_F(NewsViewerTest, TheNewsFilePageByPage) {
  // An entry is needed even to see the NEWS file, since without any the view ends before its first
  // question.
  Entries(1);
  WriteBytes(dir / "NEWS", "plain news\r\n");
  WriteBytes(dir / "NEWSG", "graphics news\r\n");
  CallerAnswers({"v\r", " "});
  ViewNews();
  std::string erase;
  for (int i = 0; i < 28; ++i) erase += "\b \b";
  // The plain file in plain mode, then a newline, the pause and a newline.
  EXPECT_EQ(CallerReceived(), "\r\nNews: (V)iew, (Q)uit, (#), or (Enter)=1? V\r\n\r\nplain news\r\n\r\n\r\n" +
                                  std::string(PressAnyKeyText(false)) + erase + "\r\n");
}

TEST_F(NewsViewerTest, DeleteThenRenumberOnReturn) {
  Entries(3);
  // View from 2, delete it, go on to 3 (still numbered 3), then quit the menu.
  CallerAnswers({"v\r", "2\r", "d\r", "\r", " ", "\r", "q\r", "n"});
  RunCommandMenu();
  const std::string shown = CallerReceived();
  EXPECT_NE(shown.find("Delete (Enter)=yes? News Deleted!\r\n"), std::string::npos) << shown;
  // Entry 3 keeps its number during the walk although 2 is gone; only afterwards does it become
  // entry 2, as the files below show.
  EXPECT_NE(shown.find("News #003 of 003"), std::string::npos);
  EXPECT_EQ(news.entryCount, 2);
  EXPECT_EQ(ReadBytes(PlainName(2)), "00-00-00\r\nentry 3 1\r\nentry 3 2\r\n");
  EXPECT_EQ(ReadBytes(GraphicsName(2)), "00-00-00\r\nG:entry 3 1\r\nG:entry 3 2\r\n");
  EXPECT_FALSE(FileExists(PlainName(3)));
  EXPECT_FALSE(FileExists(GraphicsName(3)));
}

TEST_F(NewsViewerTest, DeletingWhatIsGoneSaysNothing) {
  Entries(3);
  // Delete 2, jump back to 2 and delete again, refuse on 3.
  CallerAnswers({"2\r", "d\r", "y", " ", "2\r", "d\r", "\r", "d\r", "n"});
  ViewNews();
  const std::string shown = CallerReceived();
  EXPECT_EQ(Occurrences(shown, "News Deleted!"), 1);
  EXPECT_EQ(AnswersLeft(), 0u);
  EXPECT_TRUE(FileExists(PlainName(3)));
  EXPECT_TRUE(FileExists(GraphicsName(3)));
}

// Another node deletes or re-dates entry 2 while the caller answers the
// question about it: nothing changes, the caller is told, and the walk goes on
// after it (to the entry re-dated, which is another file now).
TEST_F(NewsViewerTest, AnEntryChangedElsewhereBeforeTheAnswerIsLeftAndTheCallerTold) {
  const std::string gone = "\x1b[0;1;35mNews #002 is gone or changed: nothing done!\r\n";
  const struct {
    const char* what;
    std::initializer_list<std::string> answers;
    bool deletedElsewhere;
    std::string said, next;
  } cases[] = {
      {"deleted before the delete is confirmed",
       {"2\r", "d\r", "\r", " ", "n\r"},
       true,
       "yes? " + gone,
       "News #003 of 003"},
      {"re-dated before the delete is confirmed",
       {"2\r", "d\r", "y", " ", "n\r"},
       false,
       "Yes\r\n" + gone,
       "News #002 of 003\x1b[0;1;37m, Expires (01-01-30)"},
      {"deleted before the new date is typed",
       {"2\r", "e\r", "12-31-99\r", " ", "n\r"},
       true,
       "12-31-99\r\n\r\n" + gone,
       "News #003 of 003"},
  };
  door.caller.graphicsMode = true;
  for (const auto& c : cases) {
    Entries(3);
    const std::string last = ReadBytes(PlainName(3));
    CallerAnswers(c.answers);
    // Runs just before the third answer, counted from 0: the question about entry 2 is already on
    // the screen, but its answer has not come.
    KeyScript::Current().before[2] = [&] {
      if (c.deletedElsewhere) {
        RemoveFile(PlainName(2));
        RemoveFile(GraphicsName(2));
      } else {
        ASSERT_TRUE(RedateCopy(PlainName(2), "01-01-30") && RedateCopy(GraphicsName(2), "01-01-30"));
      }
    };
    ViewNews();
    // The hook refers to this round's case, so it must be gone before the next round.
    KeyScript::Current() = KeyScript{};
    const std::string shown = CallerReceived();
    EXPECT_NE(shown.find(c.said), std::string::npos) << c.what << "\n" << shown;
    EXPECT_NE(shown.find(gone + std::string(PressAnyKeyText(true))), std::string::npos) << c.what;
    // The search starts at the message because the header of entry 2 was already shown once before
    // it.
    EXPECT_NE(shown.find(c.next, shown.find(gone)), std::string::npos) << c.what << ": the walk goes on after it";
    // Entry 3 must stay as it was: an answer meant for entry 2 may not fall on its neighbour.
    EXPECT_EQ(ReadBytes(PlainName(3)), last) << c.what;
    EXPECT_EQ(FileExists(PlainName(2)), !c.deletedElsewhere) << c.what;
    EXPECT_EQ(FileExists(GraphicsName(2)), !c.deletedElsewhere) << c.what;
    EXPECT_EQ(AnswersLeft(), 0u) << c.what;
  }
}

TEST_F(NewsViewerTest, RedatingWritesTheFirstLineOfBothCopies) {
  Entries(2);
  const std::string otherPlain = ReadBytes(PlainName(2)), otherGraphics = ReadBytes(GraphicsName(2));
  CallerAnswers({"\r", "e\r", "12-31-99\r", " ", "n\r"});
  ViewNews();
  EXPECT_EQ(ReadBytes(PlainName(1)), "12-31-99\r\nentry 1 1\r\nentry 1 2\r\n");
  EXPECT_EQ(ReadBytes(GraphicsName(1)), "12-31-99\r\nG:entry 1 1\r\nG:entry 1 2\r\n");
  EXPECT_EQ(ReadBytes(PlainName(2)), otherPlain);
  EXPECT_EQ(ReadBytes(GraphicsName(2)), otherGraphics);
  EXPECT_NE(CallerReceived().find("E\r\n\r\n Expiration Date\r\n(00-00-00)\r\n 12-31-99\r\n\r\n"), std::string::npos);
  // Also shows that re-dating leaves no extra file beside the copies.
  EXPECT_EQ(Files(), (std::vector<std::string>{"GENERAL.001", "GENERAL.002", "GENERALG.001", "GENERALG.002"}));
}

TEST_F(NewsViewerTest, AnEmptyDateChangesNothing) {
  WriteBytes(PlainName(1), "  1-2-3 and more\r\ntext\r\n");
  WriteBytes(GraphicsName(1), "  1-2-3 and more\r\nG:text\r\n");
  news.entryCount = 1;
  CallerAnswers({"\r", "e\r", "\r", "n\r"});
  ViewNews();
  // Only the first word of the stamp line is shown, without its leading blanks and padded to eight
  // characters. No key is awaited after this message, so n follows directly.
  EXPECT_NE(CallerReceived().find("(1-2-3   )\r\n \r\n\r\nExpiration Date left Unchanged!\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(PlainName(1)), "  1-2-3 and more\r\ntext\r\n");
  EXPECT_EQ(ReadBytes(GraphicsName(1)), "  1-2-3 and more\r\nG:text\r\n");
}

TEST_F(NewsViewerTest, RedatingWithoutAGraphicsCopyRewritesThePlainOne) {
  WriteEntry(1, "00-00-00", "only", 1, false);
  news.entryCount = 1;
  CallerAnswers({"\r", "e\r", "01-01-30\r", " ", "n\r"});
  ViewNews();
  EXPECT_EQ(ReadBytes(PlainName(1)), "01-01-30\r\nonly 1\r\n");
  // A missing graphics copy is no error, and re-dating does not create one.
  EXPECT_FALSE(FileExists(GraphicsName(1)));
}

TEST_F(NewsViewerTest, RedatingLeavesBothCopiesWhenOneStandsButCannotBeRead) {
  WriteEntry(1, "00-00-00", "pair");
  const std::string plain = ReadBytes(PlainName(1));
  RemoveFile(GraphicsName(1));
  // Reads of /proc/self/mem fail from its start, where nothing is mapped.
  std::filesystem::create_symlink("/proc/self/mem", GraphicsName(1));
  news.entryCount = 1;
  CallerAnswers({"\r", "e\r", "01-01-30\r", " ", "n\r"});
  ViewNews();
  EXPECT_EQ(ReadBytes(PlainName(1)), plain) << "a plain copy re-dated alone would expire without its twin";
  ASSERT_FALSE(news.fileProblems.empty());
  EXPECT_NE(news.fileProblems.front().find(GraphicsName(1)), std::string::npos) << news.fileProblems.front();
}

TEST_F(NewsViewerTest, RedateCopyKeepsEveryOtherByte) {
  const struct {
    std::string before, after;
  } cases[] = {
      {"old\r\nbody\nwith lone LF\r\nlast without end", "NEW\r\nbody\nwith lone LF\r\nlast without end"},
      {"old\nlinux\nlines\n", "NEW\nlinux\nlines\n"},
      {"old", "NEW\r\n"},
      {"old\rmac", "NEW\rmac"},
      {std::string(5000, 'x') + "\r\n" + std::string(5000, 'y'), "NEW\r\n" + std::string(5000, 'y')},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / "ENTRY.001", c.before);
    EXPECT_TRUE(RedateCopy(dir / "ENTRY.001", "NEW"));
    EXPECT_EQ(ReadBytes(dir / "ENTRY.001"), c.after);
  }
  EXPECT_FALSE(RedateCopy(dir / "NOSUCH.001", "NEW"));
  EXPECT_FALSE(FileExists(dir / "NOSUCH.001"));
}

TEST_F(NewsViewerTest, AFailedRewriteLeavesTheOldCopy) {
  const std::string old = "00-00-00\r\n" + std::string(4000, 'z') + "\r\n";
  WriteBytes(dir / "ENTRY.001", old);
  {
    // The new copy would need 4012 bytes, so writing fails at 100. The block ends the limit before
    // the checks that follow.
    FileSizeLimit small(100);
    EXPECT_FALSE(RedateCopy(dir / "ENTRY.001", "12-31-99"));
  }
  EXPECT_EQ(ReadBytes(dir / "ENTRY.001"), old);
  EXPECT_EQ(Files(), std::vector<std::string>{"ENTRY.001"}) << "no temporary file is left";
  EXPECT_FALSE(news.fileProblems.empty());
}

}  // namespace
