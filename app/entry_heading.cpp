#include "app/entry_heading.h"

#include "app/entry_layout.h"

namespace {

constexpr size_t kFrameWidth = 79;
constexpr size_t kLongestTitle = 50;

// Returns how many bytes equal to c stand right before position end of text.
size_t RunBefore(const std::string& text, size_t end, char c) {
  size_t start = end;
  while (start > 0 && text[start - 1] == c) --start;
  return end - start;
}

// Returns the heading when the display lines begin with exactly the frame of
// style that title and date make.
std::optional<EntryHeading> Confirmed(const std::vector<std::string>& displayLines, int style, EntryHeading heading) {
  const std::vector<std::string> frame = PlainCopyLines({"", heading.postingDate, heading.title, {}}, style);
  // The stamp, then three frame lines; style 2 closes an empty box with a fourth.
  for (size_t i = 1; i <= 3; ++i)
    if (i - 1 >= displayLines.size() || displayLines[i - 1] != frame[i]) return std::nullopt;
  return heading;
}

bool IsWordByte(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Blanks, and the frame and block glyphs of code page 437 (0xB0-0xDF), around a title.
bool IsFrameByte(unsigned char byte) {
  return byte == ' ' || byte == 0 || byte == 0xFF || (byte >= 0xB0 && byte <= 0xDF);
}

}  // namespace

std::optional<EntryHeading> ReadEntryHeading(const std::vector<std::string>& displayLines) {
  if (displayLines.size() < 3) return std::nullopt;
  const std::string& top = displayLines[0];
  const std::string& middle = displayLines[1];
  if (top.empty() || top.back() != '\xBF' || middle.size() != kFrameWidth) return std::nullopt;
  // The box on the top line is as long as the title makes it: L + 2 in style 1, L + 12 in style 2.
  const size_t box = RunBefore(top, top.size() - 1, '\xC4');
  if (top.size() == kFrameWidth && box >= 3 && box <= kLongestTitle + 2) {
    const size_t length = box - 2;
    const size_t titleAt = kFrameWidth - 2 - length;
    if (auto heading = Confirmed(displayLines, 1, {middle.substr(titleAt, length), middle.substr(7, 8)}))
      return heading;
  }
  if (box >= 13 && box <= kLongestTitle + 12) {
    const size_t length = box - 12;
    if (auto heading = Confirmed(displayLines, 2, {middle.substr(8, length), middle.substr(8 + length + 2, 8)}))
      return heading;
  }
  return std::nullopt;
}

std::string ImportedTitle(const std::vector<std::string>& displayLines) {
  for (const std::string& line : displayLines) {
    size_t first = 0, end = line.size();
    while (first < end && IsFrameByte(static_cast<unsigned char>(line[first]))) ++first;
    while (end > first && IsFrameByte(static_cast<unsigned char>(line[end - 1]))) --end;
    bool hasWord = false;
    for (size_t i = first; i < end && !hasWord; ++i) hasWord = IsWordByte(static_cast<unsigned char>(line[i]));
    if (!hasWord) continue;
    std::string title = line.substr(first, std::min(end - first, kLongestImportedTitle));
    while (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
  }
  return {};
}
