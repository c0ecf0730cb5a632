#include "door/system/text_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "test_support.h"

namespace {

// Returns every line that the reader takes from a file holding bytes.
std::vector<std::string> LinesOf(const std::string& bytes) {
  TempDirectory dir;
  WriteBytes(dir / "file.txt", bytes);
  TextLineReader reader;
  EXPECT_TRUE(reader.Open(dir / "file.txt"));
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
      {"one\r\ntwo", {"one", "two"}},                     // last line without a CR still counts
      {"one\rtwo\r", {"one", "two"}},                     // CR alone ends a line
      {"\r\n\r\n", {"", ""}},                             // empty lines
      {"a\nb\r\nc\r\n", {"a\nb", "c"}},                   // a lone LF stays in the line
      {"a\n\rb\r\n", {"a\n\rb"}},                         // and so does a CR right after it
      {std::string("a\0b\r\n\0c\r\n", 9), {"ab", "c"}},   // NULs are dropped
      {std::string("a\r\0\nb\r\n", 7), {"a", "b"}},       // the LF behind a NUL still belongs to the CR
      {"one\r\n\x1a" "hidden\r\n", {"one"}},              // Ctrl-Z ends the file
      {"one\x1a", {"one"}},
      {"\r\r\n", {"", ""}},
      // NULs go before line ends are looked for: on their own they make no line.
      {std::string("\0", 1), {}},
      {std::string("\0\0\0", 3), {}},
      {std::string("a\r\n\0", 4), {"a"}},
      {std::string("a\r\n\0\0\n", 6), {"a", "\n"}},      // the LF is no longer right after the CR
      {std::string("a\n\0\rb\r", 6), {"a\n\rb"}},         // the CR still directly follows the LF
      {std::string("\0\r\n", 3), {""}},
      {std::string("a\r\n\0\x1a" "b\r\n", 8), {"a"}},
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
      {"a\r\nb\r\n", true},
      {"a\r\nb", false},
      {"a\r\nb\r", true},
      {"a\r\nb\x1a\r\n", false},  // Ctrl-Z cut it
      {"a\nb\n", true},             // a Linux file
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
       [](const std::string& path) { std::filesystem::create_symlink("/proc/self/mem", path); }, ChildLimit::None,
       EIO},
      {"a file with no descriptor left", [](const std::string& path) { WriteBytes(path, "a\r\n"); },
       ChildLimit::NoDescriptorLeft, EMFILE},
      {"a file of mode 000", [](const std::string& path) { WriteUnreadable(path, "a\r\n"); },
       ChildLimit::Unprivileged, EACCES},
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
