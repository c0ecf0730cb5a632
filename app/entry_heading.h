#pragma once
// What a news entry tells about itself on the web: the title and posting date
// that a typed entry's frame holds, or a title taken from an imported text.
#include <optional>
#include <string>
#include <vector>

// The title and posting date (MM-DD-YY) in a typed entry's frame.
struct EntryHeading {
  std::string title;
  std::string postingDate;
};

// Returns the heading of a plain copy whose display lines (the stamp left
// out) begin with a frame of news style 1 or 2, exactly as the door writes
// it; none for an imported entry or any other first lines.
std::optional<EntryHeading> ReadEntryHeading(const std::vector<std::string>& displayLines);

// The longest title taken from an imported text, as long as a typed one may be.
constexpr size_t kLongestImportedTitle = 50;

// Returns the title of an imported entry: its first line that holds a letter
// or digit, without the blanks and frame or block glyphs around it, cut to
// 50 characters; empty when no line holds one.
std::string ImportedTitle(const std::vector<std::string>& displayLines);
