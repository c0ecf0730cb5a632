#include "app/entry_heading.h"

#include <gtest/gtest.h>

#include "app/entry_layout.h"

namespace {

// Returns the display lines of a typed entry's plain copy: its file without the stamp.
std::vector<std::string> DisplayLines(const TypedEntry& entry, int style) {
  std::vector<std::string> lines = PlainCopyLines(entry, style);
  lines.erase(lines.begin());
  return lines;
}

}  // namespace

// The frames that the door writes give their title and date back, in both
// styles, for the shortest and longest titles and titles that hold frame bytes.
TEST(EntryHeadingTest, TypedEntriesTellTheirTitleAndDate) {
  for (const std::string& title : {std::string("A"), std::string("New file areas"), std::string(50, 'T'),
                                   std::string("Box \xb4 and \xc4\xc4 inside, 12-01-26")}) {
    for (int style : {1, 2}) {
      for (const std::vector<std::string>& body : {std::vector<std::string>{}, {"one", "", "three"}}) {
        const auto heading = ReadEntryHeading(DisplayLines({"00-00-00", "12-20-26", title, body}, style));
        ASSERT_TRUE(heading.has_value()) << title << " style " << style;
        EXPECT_EQ(heading->title, title);
        EXPECT_EQ(heading->postingDate, "12-20-26");
      }
    }
  }
}

// Anything else is an imported entry: no frame is guessed at.
TEST(EntryHeadingTest, OtherFirstLinesAreNoFrame) {
  std::vector<std::string> framed = DisplayLines({"00-00-00", "03-15-25", "Title", {"body"}}, 1);
  const struct {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing", {}},
      {"plain text", {"Hello", "World", "again"}},
      {"a frame cut short", {framed[0], framed[1]}},
      {"a bottom line that does not close the box", {framed[0], framed[1], framed[2] + "x"}},
      {"a title that does not fill the box", {framed[0], framed[1].substr(0, 60) + std::string(19, ' '), framed[2]}},
  };
  for (const auto& c : cases) EXPECT_FALSE(ReadEntryHeading(c.lines).has_value()) << c.what;
}

TEST(EntryHeadingTest, ImportedEntriesAreTitledByTheirFirstWords) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string title;
  } cases[] = {
      {"the first line with a word", {"", "   ", "  Sysop on holiday  ", "back soon"}, "Sysop on holiday"},
      {"frame glyphs around it go", {"\xc9\xcd\xcd\xcd\xbb", "\xba  Welcome!  \xba"}, "Welcome!"},
      {"cut to 50 characters", {std::string(60, 'w')}, std::string(50, 'w')},
      {"cut, then blanks before the cut go", {std::string(49, 'w') + "  more"}, std::string(49, 'w')},
      {"no word at all", {"\xb0\xb1\xb2", "!!!", ""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportedTitle(c.lines), c.title) << c.what;
}
