/*
 * Checks how a dated entry becomes display lines and then file bytes. An entry goes through the
 * plain or the graphics layout in style 1 or 2, and the resulting lines, the stamp first, are
 * compared with widths, with byte-exact expectations or, once joined into file bytes, with sample
 * files on disk. The graphics layout takes its colours from the caller, so most tests pass short
 * visible markers in place of escape sequences. Stripping those markers ties the graphics copy
 * back to the plain one.
 */
#include "app/entry_layout.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Returns count copies of the byte c.
std::string Times(int count, char c) { return std::string(static_cast<size_t>(count), c); }

const char kH = '\xC4';  // horizontal line

// Readable stand-ins for colours 1-5 (index 0 unused).
const std::vector<std::string> kMarkers = {"{1}", "{2}", "{3}", "{4}", "{5}"};

// Returns text without the colour markers.
std::string WithoutMarkers(std::string text) {
  // The search starts again from the front after each erase and ends when the marker is gone. An
  // empty marker would be found at 0 forever, so the list must not hold one.
  for (const std::string& marker : kMarkers)
    for (size_t at; (at = text.find(marker)) != std::string::npos;) text.erase(at, marker.size());
  return text;
}

// The title is nothing but T's, so its length alone drives the layout and it can't be mistaken for
// a colour marker.
TypedEntry Sample(int titleLength, std::vector<std::string> body) {
  return {"04-30-25", "03-15-25", std::string(static_cast<size_t>(titleLength), 'T'), std::move(body)};
}

}  // namespace

TEST(EntryLayoutTest, StyleOneFrameLinesAre79WideForEveryTitleLength) {
  for (int length = 1; length <= 50; ++length) {
    // Six lines are the stamp, three frame lines and two body lines. The assertion stops the test
    // before a short result is indexed.
    auto lines = PlainCopyLines(Sample(length, {"x", ""}), 1);
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(lines[i].size(), 79u) << "title " << length << " line " << i + 1;
    // The right box is L + 2 wide inside; the gap before it 58 - L.
    const auto gap = static_cast<size_t>(58 - length);
    // The left part takes 17 columns: 5 blanks, a corner, 10 bars and a corner. With the gap and
    // the right box of L + 4 that gives 17 + (58 - L) + (L + 4) = 79.
    EXPECT_EQ(lines[1].substr(17 + gap), "\xDA" + Times(length + 2, kH) + "\xBF");
    EXPECT_EQ(lines[1].substr(17, gap), Times(58 - length, ' '));
    // Style 1 indents the body by two blanks and does not pad it, so the width check above stops
    // at the frame.
    EXPECT_EQ(lines[4], "  x");
    EXPECT_EQ(lines[5], "  ");
  }
  // The two ends named for the layout: a box of 3 after 57 blanks, a box of 52 after 8.
  EXPECT_EQ(PlainCopyLines(Sample(1, {}), 1)[1],
            "     \xDA" + Times(10, kH) + "\xBF" + Times(57, ' ') + "\xDA" + Times(3, kH) + "\xBF");
  EXPECT_EQ(PlainCopyLines(Sample(50, {}), 1)[1],
            "     \xDA" + Times(10, kH) + "\xBF" + Times(8, ' ') + "\xDA" + Times(52, kH) + "\xBF");
}

TEST(EntryLayoutTest, StyleTwoTabGrowsWithTheTitleAndTheBoxStays79Wide) {
  for (int length = 1; length <= 50; ++length) {
    std::vector<std::string> body;
    // Every body length from 0 to 75 is tried, 75 being the full room between the bars: blank,
    // bar, blank, 75 characters and bar make 79.
    for (int len = 0; len <= 75; ++len) body.push_back(Times(len, 'b'));
    auto lines = PlainCopyLines(Sample(length, body), 2);
    // Four lines stand before the body (stamp, tab, title line, lower edge of the tab) and one
    // closes the box.
    ASSERT_EQ(lines.size(), 4u + body.size() + 1u);
    // The tab is 6 blanks, two corners and L + 12 bars, which span the title, a comma and blank,
    // the 8-character date and a blank at either end.
    EXPECT_EQ(lines[1].size(), static_cast<size_t>(length + 20)) << "title " << length;
    for (size_t i = 2; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].size(), 79u) << "title " << length << " line " << i + 1;
  }
  EXPECT_EQ(PlainCopyLines(Sample(11, {}), 2)[1].size(), 31u);
  EXPECT_EQ(PlainCopyLines(Sample(50, {}), 2)[1].size(), 70u);
  // Body padding: 72 characters leave 3 blanks before the closing bar, an empty line 75.
  auto padded = PlainCopyLines(Sample(5, {Times(72, 'a'), ""}), 2);
  EXPECT_EQ(padded[4], " \xB3 " + Times(72, 'a') + "   \xB3");
  EXPECT_EQ(padded[5], " \xB3 " + Times(75, ' ') + "\xB3");
}

TEST(EntryLayoutTest, AnEntryWithoutBodyHasOnlyItsFrame) {
  // Style 1 has no closing line after the body, so the stamp and three frame lines remain; style 2
  // adds its bottom edge and gives five.
  EXPECT_EQ(PlainCopyLines(Sample(4, {}), 1).size(), 4u);
  EXPECT_EQ(PlainCopyLines(Sample(4, {}), 2).size(), 5u);
  EXPECT_EQ(GraphicsCopyLines(Sample(4, {}), 1, kMarkers).size(), 4u);
  EXPECT_EQ(GraphicsCopyLines(Sample(4, {}), 2, kMarkers).size(), 5u);
  // A style that is neither 1 nor 2 lays out nothing.
  EXPECT_TRUE(PlainCopyLines(Sample(4, {"x"}), 3).empty());
  EXPECT_TRUE(GraphicsCopyLines(Sample(4, {"x"}), 0, kMarkers).empty());
}

TEST(EntryLayoutTest, StyleOneCopiesByteForByte) {
  // For this title of 5 the gap is 58 - 5 = 53 and the right box is 7 wide inside.
  TypedEntry entry{"04-30-25", "03-15-25", "Hello", {"First line", ""}};
  const std::vector<std::string> plain = {
      "04-30-25",
      "     \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF" + Times(53, ' ') + "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
      "\xC4\xC4\xC4\xC4\xC4\xB4 03-15-25 \xC3" + Times(53, kH) + "\xB4 Hello \xB3",
      "     \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9" + Times(53, ' ') + "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
      "  First line",
      "  ",
  };
  EXPECT_EQ(PlainCopyLines(entry, 1), plain);
  const std::vector<std::string> graphics = {
      "04-30-25",
      "{1}     \xDA" + Times(10, kH) + "\xBF" + Times(53, ' ') + "{1}\xDA" + Times(7, kH) + "\xBF",
      "{1}" + Times(5, kH) + "\xB4 {2}03{3}-{2}15{3}-{2}25{1} \xC3" + Times(53, kH) + "\xB4 {5}Hello{1} \xB3",
      "{1}     \xC0" + Times(10, kH) + "\xD9" + Times(53, ' ') + "\xC0" + Times(7, kH) + "\xD9",
      "{4}  First line",
      "{4}  ",
  };
  // The markers pin where each colour starts: 1 for the frame, 2 for the date's digits, 3 for its
  // hyphens, 5 for the title and 4 for the body. No line ends with a reset.
  EXPECT_EQ(GraphicsCopyLines(entry, 1, kMarkers), graphics);
}

TEST(EntryLayoutTest, StyleTwoCopiesByteForByte) {
  // A title of 4 makes the tab 4 + 12 = 16 wide inside and leaves 58 - 4 = 54 columns to its
  // right.
  TypedEntry entry{"00-00-00", "12-01-24", "News", {"Body"}};
  const std::vector<std::string> plain = {
      "00-00-00",
      "      \xDA" + Times(16, kH) + "\xBF",
      " \xDA\xC4\xC4\xC4\xC4\xB4 News, 12-01-24 \xC3" + Times(54, kH) + "\xBF",
      " \xB3    \xC0" + Times(16, kH) + "\xD9" + Times(54, ' ') + "\xB3",
      " \xB3 Body" + Times(71, ' ') + "\xB3",
      " \xC0" + Times(76, kH) + "\xD9",
  };
  EXPECT_EQ(PlainCopyLines(entry, 2), plain);
  const std::vector<std::string> graphics = {
      "00-00-00",
      "      {1}\xDA" + Times(16, kH) + "\xBF",
      "{1} \xDA" + Times(4, kH) + "\xB4 {5}News, {2}12{3}-{2}01{3}-{2}24{1} \xC3" + Times(54, kH) + "\xBF",
      "{1} \xB3    {1}\xC0" + Times(16, kH) + "\xD9" + Times(54, ' ') + "\xB3",
      "{1} \xB3 {4}Body" + Times(71, ' ') + "{1}\xB3",
      "{1} \xC0" + Times(76, kH) + "\xD9",
  };
  // The blanks that fill a body line come before the switch back to colour 1, so they belong to
  // the body's colour and only the closing bar to the frame's.
  EXPECT_EQ(GraphicsCopyLines(entry, 2, kMarkers), graphics);
}

TEST(EntryLayoutTest, GraphicsCopyIsThePlainCopyWithColoursInserted) {
  for (int style = 1; style <= 2; ++style)
    for (int length : {1, 7, 33, 50}) {
      // The byte-for-byte tests cover one title each; this carries their result over to other
      // title and body lengths. The text holds no braces, so removing markers can't remove any of
      // it.
      TypedEntry entry = Sample(length, {"", "one", Times(72, 'z'), Times(75, 'q')});
      auto plain = PlainCopyLines(entry, style);
      auto graphics = GraphicsCopyLines(entry, style, kMarkers);
      ASSERT_EQ(plain.size(), graphics.size());
      EXPECT_EQ(graphics[0], entry.stamp);  // the stamp line carries no colour
      for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(WithoutMarkers(graphics[i]), plain[i]) << "style " << style << " title " << length << " line " << i;
    }
  // Configured colours go in as they are.
  const std::vector<std::string> red = {"\x1b[31;1m", "\x1b[32;1m", "\x1b[33;1m", "\x1b[34;1m", "\x1b[35;1m"};
  auto lines = GraphicsCopyLines(Sample(3, {"b"}), 1, red);
  EXPECT_EQ(lines[1].substr(0, 7), "\x1b[31;1m");
  EXPECT_EQ(lines[4], "\x1b[34;1m  b");
}

TEST(EntryLayoutTest, EntryFilesEndEveryLineWithCrLf) {
  // An imported entry gets its stamp in front and no frame, and its empty lines are kept. The last
  // line is ended like the others, so a bare stamp still gives a complete line.
  EXPECT_EQ(EntryFileBytes(ImportedCopyLines("00-00-00", {"a", "", "b"})), "00-00-00\r\na\r\n\r\nb\r\n");
  EXPECT_EQ(EntryFileBytes(ImportedCopyLines("05-01-25", {})), "05-01-25\r\n");
}

// The sample news tree was drawn by hand from the layout tables; the layouts
// must give the same bytes for the same entries.
TEST(EntryLayoutTest, SampleEntriesMatchTheLayouts) {
  // The order matters, as the layouts pick colours by position, and the values must agree with
  // those in the sample graphics files.
  const std::vector<std::string> colours = {"\x1b[36;1m", "\x1b[33;1m", "\x1b[31;1m", "\x1b[37;1m", "\x1b[32;1m"};
  const struct {
    const char* prefix;
    int style;
    // Stamp, posting date, title and body, in that order. A change here needs the same change in
    // both sample files of the entry, down to the empty last body line of the second one.
    TypedEntry entry;
  } samples[] = {
      {"news/general/GENERAL.001",
       1,
       {"00-00-00",
        "11-02-26",
        "Welcome to the board",
        {"Noticor keeps the short dated news of each conference.",
         "Type V at the command prompt to read the news, A to add your own."}}},
      {"news/general/GENERAL.002",
       2,
       {"12-31-99",
        "12-01-26",
        "New file areas",
        {"Two new file areas are open: ANSI art and door games.",
         "Uploads there count double for ratio until the end of the month.", ""}}},
      {"news/sysop/SYSOP.001",
       2,
       {"00-00-00",
        "10-15-26",
        "Nightly maintenance",
        {"The nightly event runs NOTICOR /DAILY:NOTICOR.CFG at 04:00.",
         "Expired entries disappear then, and the NEWS files are rebuilt."}}},
  };
  for (const auto& sample : samples) {
    std::string plain = std::string(NOTICOR_SOURCE_DIR) + "/examples/" + sample.prefix;
    std::string graphics = plain;
    // The graphics copy's name has a G before the extension, so GENERAL.001 becomes GENERALG.001.
    // Searching from the end keeps a dot in a directory name from being taken for the extension's.
    graphics.insert(graphics.rfind('.'), "G");
    EXPECT_EQ(EntryFileBytes(PlainCopyLines(sample.entry, sample.style)), ReadBytes(plain)) << plain;
    EXPECT_EQ(EntryFileBytes(GraphicsCopyLines(sample.entry, sample.style, colours)), ReadBytes(graphics)) << graphics;
  }
}
