#include "door/session/screen_follower.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/test_support.h"

namespace {

// A display's file and the bytes of it the display sends, a record at a time.
class ScreenFollowerTest : public ::testing::Test {
 protected:
  // Writes bytes as the shown file and opens it.
  int Open(const std::string& bytes) {
    WriteBytes(dir / "NEWS", bytes);
    fd = open((dir / "NEWS").c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
  }
  void TearDown() override {
    if (fd >= 0) close(fd);
  }

  TempDirectory dir;
  int fd = -1;
};

constexpr long long kRecord = 1024;

// Returns what text puts on a screen that stood at before: the same scan the display makes.
FollowedScreen FollowedInTurn(const ShownText& before, std::string_view text) {
  FollowedScreen screen{before, 0};
  while (!text.empty()) {
    const Stretch stretch = ShownTextScan(screen.shown, text);
    if (stretch.end == StretchEnd::LineEnd || stretch.end == StretchEnd::Wrap) ++screen.rows;
    text.remove_prefix(stretch.length);
  }
  return screen;
}

void ExpectSameScreen(const FollowedScreen& found, const FollowedScreen& expected, const char* what) {
  EXPECT_EQ(found.rows, expected.rows) << what;
  EXPECT_EQ(found.shown.column, expected.shown.column) << what;
  EXPECT_EQ(found.shown.savedColumn, expected.shown.savedColumn) << what;
  EXPECT_EQ(found.shown.read, expected.shown.read) << what;
  EXPECT_TRUE(found.shown.colours == expected.shown.colours) << what;
  EXPECT_EQ(found.shown.parameterCount, expected.shown.parameterCount) << what;
  EXPECT_EQ(found.shown.parameters[0], expected.shown.parameters[0]) << what;
}

// Text of lines and art, long enough that the thread follows most of it in stretches of its own.
std::string LongText(size_t bytes) {
  std::string text;
  for (int n = 0; text.size() < bytes; ++n) {
    text += "\x1b[3" + std::to_string(n % 8) + ";1m line " + std::to_string(n) + "\x1b[s\x1b[5C\xdb\x1b[u";
    if (n % 7 == 0) text += std::string(100 + static_cast<size_t>(n % 90), '=');  // a row that wraps
    if (n % 11 == 0) text += "\x1b[4" + std::to_string(n % 8) + "m\x1b[5;7m";
    text += "\r\n";
  }
  text.resize(bytes);
  return text;
}

// Rows of glyphs, each glyphs long, up to bytes.
std::string RowsOf(size_t glyphs, size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += std::string(glyphs, 'x') + "\r\n";
  text.resize(bytes);
  return text;
}

// Rows that each return to a column saved at the start, so no part after a
// line feed can be followed without what came before it.
std::string RestoringRows(size_t bytes) {
  std::string text = "\x1b[40C\x1b[s";
  for (int n = 0; text.size() < bytes; ++n)
    text += "\x1b[u\x1b[3" + std::to_string(n % 8) + "m" + std::string(30 + static_cast<size_t>(n % 50), '+') + "\r\n";
  text.resize(bytes);
  return text;
}

TEST_F(ScreenFollowerTest, TakenBackTheScreenIsAsFollowingInTurnLeavesIt) {
  // The sent bytes begin mid-record and after a screen that is not fresh; the
  // last ends inside an escape sequence.
  ShownText before;
  ShownTextTake(before, "\x1b[0;1;35mhalf a row");
  const struct {
    const char* what;
    std::string text;
    long long from;
    bool readied;  // the thread started beforehand, as at a MORE prompt, and waiting
  } cases[] = {
      {"a few records", LongText(5000), 300, false},
      {"far more than the thread takes at once", LongText(300 * 1024) + "\x1b[31;4", 1, false},
      {"rows of 80 glyphs and more, no line ends", std::string(70000, '#'), 7, false},
      {"handed to a thread readied before", LongText(300 * 1024), 5, true},
      // Most of it left at the take-back: the thread takes a part while the display follows the rest.
      {"far more than the thread has reached", LongText(1024 * 1024), 0, true},
      {"rows that each go back to a cursor saved before them", RestoringRows(1024 * 1024), 0, true},
      // Each wraps once by its last glyph: followed from anywhere but a line's start, it would not.
      {"rows of 81 glyphs", RowsOf(81, 1024 * 1024), 0, true},
  };
  for (const auto& c : cases) {
    ASSERT_GE(Open(c.text), 0);
    ScreenFollower follower(fd);
    if (c.readied) follower.Prepare();
    const long long size = static_cast<long long>(c.text.size());
    for (long long at = c.from; at < size;) {
      const long long to = std::min(size, (at / kRecord + 1) * kRecord);
      follower.Sent(before, at, to);
      at = to;
    }
    EXPECT_TRUE(follower.HandedOver());
    FollowedScreen found;
    ASSERT_TRUE(follower.TakeBack(found)) << c.what;
    EXPECT_FALSE(follower.HandedOver());
    ExpectSameScreen(found, FollowedInTurn(before, std::string_view(c.text).substr(static_cast<size_t>(c.from))),
                     c.what);
    close(fd);
    fd = -1;
  }
}

TEST_F(ScreenFollowerTest, EachHandingOverStartsFromTheScreenGivenThen) {
  const std::string text = LongText(200 * 1024);
  ASSERT_GE(Open(text), 0);
  ScreenFollower follower(fd);
  FollowedScreen found;
  EXPECT_FALSE(follower.TakeBack(found));  // nothing handed over
  follower.Sent(ShownText{}, 0, 100 * 1024);
  ASSERT_TRUE(follower.TakeBack(found));
  const FollowedScreen first = FollowedInTurn(ShownText{}, std::string_view(text).substr(0, 100 * 1024));
  ExpectSameScreen(found, first, "the first");
  // Some pieces go as the display does them itself, then it hands over again.
  ShownText between = found.shown;
  ShownTextTake(between, std::string_view(text).substr(100 * 1024, 10));
  follower.Sent(between, 100 * 1024 + 10, static_cast<long long>(text.size()));
  ASSERT_TRUE(follower.TakeBack(found));
  ExpectSameScreen(found, FollowedInTurn(between, std::string_view(text).substr(100 * 1024 + 10)), "the second");
  EXPECT_FALSE(follower.TakeBack(found));
}

TEST_F(ScreenFollowerTest, BytesTheFileNoLongerHoldsAreNotWaitedFor) {
  const std::string text = LongText(100 * 1024);
  ASSERT_GE(Open(text), 0);
  ScreenFollower follower(fd);
  follower.Sent(ShownText{}, 0, static_cast<long long>(text.size()));
  // Another node cut the file short after the display sent from it.
  const int writer = open((dir / "NEWS").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(ftruncate(writer, 4096), 0);
  close(writer);
  FollowedScreen found;
  ASSERT_TRUE(follower.TakeBack(found));
  // The thread may have followed more before the cut; never less than the file still holds.
  EXPECT_GE(found.rows, FollowedInTurn(ShownText{}, std::string_view(text).substr(0, 4096)).rows);
  EXPECT_LE(found.rows, FollowedInTurn(ShownText{}, text).rows);
}

TEST_F(ScreenFollowerTest, StoppingDropsWhatWasHandedOver) {
  const std::string text = LongText(1024 * 1024);
  ASSERT_GE(Open(text), 0);
  {
    ScreenFollower follower(fd);
    follower.Sent(ShownText{}, 0, static_cast<long long>(text.size()));
    follower.Stop();
    EXPECT_FALSE(follower.HandedOver());
    FollowedScreen found;
    EXPECT_FALSE(follower.TakeBack(found));
    // Usable again after a stop, and destroyed while it follows.
    follower.Sent(ShownText{}, 0, static_cast<long long>(text.size()));
  }
  // Readied and never handed anything: one thread, however often readied, and it ends with the display.
  ScreenFollower idle(fd);
  const size_t threadsBefore = ThreadsRunning();
  idle.Prepare();
  idle.Prepare();
  EXPECT_EQ(ThreadsRunning(), threadsBefore + 1);
  FollowedScreen found;
  EXPECT_FALSE(idle.TakeBack(found));
}

}  // namespace
