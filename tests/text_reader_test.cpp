#include "door/system/text_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "test_support.h"

namespace {

// Returns every line that the reader takes from a file holding bytes, its lines ending as rule says.
std::vector<std::string> LinesOf(const std::string& bytes, LineEnds rule = LineEnds::Dos) {
  TempDirectory dir;
  WriteBytes(dir / "file.txt", bytes);
  TextLineReader reader;
  EXPECT_TRUE(reader.Open(dir / "file.txt", rule));
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  EXPECT_TRUE(reader.AtEnd());
  return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(TextReaderTest, DosLineRules) {
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},                    // last line without a CR still counts
      {"one\rtwo\r", {"one", "two"}},                    // CR alone ends a line
      {"\r\n\r\n", {"", ""}},                            // empty lines
      {"a\nb\r\nc\r\n", {"a\nb", "c"}},                  // a lone LF stays in the line
      {"a\n\rb\r\n", {"a\n\rb"}},                        // and so does a CR right after it
      {std::string("a\0b\r\n\0c\r\n", 9), {"ab", "c"}},  // NULs are dropped
      {std::string("a\r\0\nb\r\n", 7), {"a", "b"}},      // the LF behind a NUL still belongs to the CR
      {"one\r\n\x1a"
       "hidden\r\n",
       {"one"}},  // Ctrl-Z ends the file
      {"one\x1a", {"one"}},
      {"\r\r\n", {"", ""}},
      // NULs go before line ends are looked for: on their own they make no line.
      {std::string("\0", 1), {}},
      {std::string("\0\0\0", 3), {}},
      {std::string("a\r\n\0", 4), {"a"}},
      {std::string("a\r\n\0\0\n", 6), {"a", "\n"}},  // the LF is no longer right after the CR
      {std::string("a\n\0\rb\r", 6), {"a\n\rb"}},    // the CR still directly follows the LF
      {std::string("\0\r\n", 3), {""}},
      {std::string("a\r\n\0\x1a"
                   "b\r\n",
                   8),
       {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(LinesOf(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST(TextReaderTest, FilesWithoutAnyCarriageReturnEndLinesWithLineFeed) {
  EXPECT_EQ(LinesOf("host\nMY BOARD\n2\n"), (Lines{"host", "MY BOARD", "2"}));
  EXPECT_EQ(LinesOf("a\n\nb"), (Lines{"a", "", "b"}));
  // One CR anywhere before the Ctrl-Z makes it a DOS file, read byte for byte as before.
  EXPECT_EQ(LinesOf("a\nb\r\n"), (Lines{"a\nb"}));
  // A CR after the Ctrl-Z is not part of the file.
  EXPECT_EQ(LinesOf("a\nb\n\x1a\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(LinesOf(std::string("a\nb\n\0", 5)), (Lines{"a", "b"}));
}

TEST(TextReaderTest, AnyLineEndRuleTakesCrLfLfAndCrAlike) {
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      // A CR LF file with its first lines saved again with LF alone: read as before the edit.
      {"/bbs/gap\nMY BOARD\n0\r\nfour\r\n", {"/bbs/gap", "MY BOARD", "0", "four"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\nb\r\r\nc", {"a", "", "b", "", "c"}},
      {"a\n\rb", {"a", "", "b"}},                  // LF then CR: two line ends
      {std::string("a\r\0\nb\n", 7), {"a", "b"}},  // an LF behind a NUL still belongs to the CR
      {"a\r\n\x1a"
       "b\n",
       {"a"}},  // Ctrl-Z still ends the file
      {"a\r", {"a"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LinesOf(c.bytes, LineEnds::Any), c.lines) << testing::PrintToString(c.bytes);
  // Entry files keep their rule: the same mixed file runs its LF lines together there.
  EXPECT_EQ(LinesOf("/bbs/gap\nMY BOARD\n0\r\nfour\r\n"), (Lines{"/bbs/gap\nMY BOARD\n0", "four"}));
}

TEST(TextReaderTest, TallyCountsEachLineEndOnceWithItsFirstLine) {
  const struct {
    std::string bytes;
    LineEnds rule;
    int crLf, lineFeed, carriageReturn;  // lines ending each way
    int firstCrLf, firstLineFeed, firstCarriageReturn;
    int firstOther;  // the first line ending otherwise than the first; 0: none
  } cases[] = {
      {"a\nb\nc\r\nd\r\n", LineEnds::Any, 2, 2, 0, 3, 1, 0, 3},
      {"a\r\nb\r\nc", LineEnds::Any, 2, 0, 0, 1, 0, 0, 0},  // a last line cut off has no end
      {"a\r\nb\rc\r", LineEnds::Any, 1, 0, 2, 1, 0, 2, 2},  // a CR at the very end is CR alone
      {"a\nb\n", LineEnds::Any, 0, 2, 0, 0, 1, 0, 0},
      {"a\nb\n", LineEnds::Dos, 0, 2, 0, 0, 1, 0, 0},       // no CR: LF ends the lines
      {"a\nb\r\nc\r", LineEnds::Dos, 1, 0, 1, 1, 0, 2, 2},  // the lone LF is inside line 1
      {"a\rb\rc\nd\r\n", LineEnds::Any, 1, 1, 2, 4, 3, 1, 3},
      {"", LineEnds::Any, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    WriteBytes(dir / "file.txt", c.bytes);
    TextLineReader reader;
    ASSERT_TRUE(reader.Open(dir / "file.txt", c.rule));
    for (std::string line; reader.ReadLine(line);) {
    }
    const LineEndTally& tally = reader.LineEndsMet();
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(tally.Count(LineEnd::CrLf), c.crLf);
    EXPECT_EQ(tally.Count(LineEnd::LineFeed), c.lineFeed);
    EXPECT_EQ(tally.Count(LineEnd::CarriageReturn), c.carriageReturn);
    EXPECT_EQ(tally.FirstLine(LineEnd::CrLf), c.firstCrLf);
    EXPECT_EQ(tally.FirstLine(LineEnd::LineFeed), c.firstLineFeed);
    EXPECT_EQ(tally.FirstLine(LineEnd::CarriageReturn), c.firstCarriageReturn);
    EXPECT_EQ(tally.FirstOtherLine(), c.firstOther);
    EXPECT_EQ(tally.Mixed(), c.firstOther != 0);
  }
  // A CR LF split across the reader's chunk boundary is one line end.
  TempDirectory dir;
  WriteBytes(dir / "file.txt", std::string(64 * 1024 - 1, 'x') + "\r\nb\r\n");
  TextLineReader reader;
  ASSERT_TRUE(reader.Open(dir / "file.txt", LineEnds::Any));
  std::string line;
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "b");
  EXPECT_EQ(reader.LineEndsMet().Count(LineEnd::CrLf), 2);
  EXPECT_FALSE(reader.LineEndsMet().Mixed());
}

TEST(TextReaderTest, LongLinesAcrossBufferBoundariesAreTakenWhole) {
  std::string longLine(200000, 'x');
  longLine[65535] = '\n';  // a lone LF right at a chunk boundary
  EXPECT_EQ(LinesOf(longLine + "\r\nend\r\n"), (Lines{longLine, "end"}));
  // A CR LF pair split by the chunk boundary is still one line end.
  std::string first(65535, 'y');
  EXPECT_EQ(LinesOf(first + "\r\nnext\r\n"), (Lines{first, "next"}));
}

TEST(TextReaderTest, AtEndIsCheckedBetweenLinesAndMissingFilesFailToOpen) {
  TempDirectory dir;
  WriteBytes(dir / "two.txt", "a\r\nb\r\n");
  TextLineReader reader;
  ASSERT_TRUE(reader.Open(dir / "two.txt"));
  std::string line;
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_TRUE(reader.AtEnd());
  line = "kept?";
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_EQ(line, "");

  EXPECT_FALSE(reader.Open(dir / "missing.txt"));
  EXPECT_FALSE(reader.Open(dir.path()));
}

// A FIFO would block open() for ever and /dev/zero never ends: neither is a text file.
TEST(TextReaderTest, PipesAndDevicesFailToOpenAtOnce) {
  TempDirectory dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  for (const char* name : {"fifo", "FIFO", "zero"}) {
    int status = RunInChild(10, [&] {
      TextLineReader reader;
      std::string line;
      return reader.Open(dir / name) || reader.ReadLine(line) ? 1 : 0;
    });
    EXPECT_EQ(DescribeStatus(status), "exit code 0") << name;
  }
}

TEST(TextReaderTest, NamesAreMatchedCaseInsensitively) {
  TempDirectory dir;
  std::filesystem::create_directory(dir / "Host");
  WriteBytes(dir / "Host/door.sys", "COM1:\r\n");
  TextLineReader reader;
  ASSERT_TRUE(reader.Open(dir / "HOST/DOOR.SYS"));
  std::string line;
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "COM1:");
}

TEST(TextReaderTest, OneReaderTakesFileAfterFile) {
  TempDirectory dir;
  WriteBytes(dir / "dos.txt", "one\r\ntwo\r\n");
  WriteBytes(dir / "linux.txt", "three\nfour\n");
  WriteBytes(dir / "empty.txt", "");
  TextLineReader reader;
  std::string line;
  ASSERT_TRUE(reader.Open(dir / "dos.txt"));
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "one");
  // Opened before the first file was done: nothing of it is left over.
  ASSERT_TRUE(reader.Open(dir / "linux.txt"));
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "three");
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "four");
  EXPECT_FALSE(reader.ReadLine(line));
  ASSERT_TRUE(reader.Open(dir / "empty.txt"));
  EXPECT_TRUE(reader.AtEnd());
  ASSERT_TRUE(reader.Open(dir / "DOS.TXT"));
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "one");
}

TEST(TextReaderTest, LastLineEndedTellsAnEndedLineFromOneCutByTheEnd) {
  const struct {
    std::string bytes;
    bool ended;
  } cases[] = {
      {"a\r\nb\r\n", true}, {"a\r\nb", false}, {"a\r\nb\r", true}, {"a\r\nb\x1a\r\n", false},  // Ctrl-Z cut it
      {"a\nb\n", true},                                                                        // a Linux file
      {"a\nb", false},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    WriteBytes(dir / "file.txt", c.bytes);
    TextLineReader reader;
    ASSERT_TRUE(reader.Open(dir / "file.txt"));
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_TRUE(reader.LastLineEnded()) << testing::PrintToString(c.bytes);
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "b");
    EXPECT_EQ(reader.LastLineEnded(), c.ended) << testing::PrintToString(c.bytes);
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_FALSE(reader.LastLineEnded());  // nothing was read
  }
}

// What stands under the name decides: no file at all is missing; a file that
// cannot be opened or read fails to open with the cause, and is not missing.
TEST(TextReaderTest, AFileThatCannotBeReadIsToldFromAMissingOne) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    ChildLimit limit;
    int outcome;  // 0 read; else NotFound() as 100, plus Error()
  } cases[] = {
      {"a file", [](const std::string& path) { WriteBytes(path, "a\r\n"); }, ChildLimit::None, 0},
      {"nothing", [](const std::string&) {}, ChildLimit::None, 100 + ENOENT},
      {"a link to nothing", [](const std::string& path) { std::filesystem::create_symlink("nowhere", path); },
       ChildLimit::None, 100 + ENOENT},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, ChildLimit::None,
       100 + EEXIST},
      {"a FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); }, ChildLimit::None, 100 + EEXIST},
      {"a file whose reads fail",
       [](const std::string& path) { std::filesystem::create_symlink("/proc/self/mem", path); }, ChildLimit::None, EIO},
      {"a file with no descriptor left", [](const std::string& path) { WriteBytes(path, "a\r\n"); },
       ChildLimit::NoDescriptorLeft, EMFILE},
      {"a file of mode 000", [](const std::string& path) { WriteUnreadable(path, "a\r\n"); }, ChildLimit::Unprivileged,
       EACCES},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    c.make(dir / "NEWS.001");
    HandOver(dir.path());
    const int status = RunInLimitedChild(c.limit, [&] {
      TextLineReader reader;
      std::string line;
      // Named exactly: with no descriptor left the folder cannot be listed to match another case.
      if (reader.Open(dir / "NEWS.001")) return reader.ReadLine(line) && line == "a" && reader.Error() == 0 ? 0 : 255;
      return (reader.NotFound() ? 100 : 0) + reader.Error();
    });
    if (NotPossibleHere(status)) continue;
    EXPECT_EQ(DescribeStatus(status), "exit code " + std::to_string(c.outcome)) << c.what;
  }
}
