#include "app/entry_layout.h"

namespace {

constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
constexpr char kBranchLeft = '\xB4';
constexpr char kBranchRight = '\xC3';

// Every line of a frame is this many columns wide.
constexpr long long kFrameWidth = 79;
// A title row's columns besides the title and the gap to the right box: frame, date and blanks.
constexpr long long kTitleRowAround = 21;
// Style 2's title box beyond the title: the blanks, ", " and the date.
constexpr long long kTitleBoxBeyondTitle = 12;
// Style 2's body row around the text: the frame and a blank either side.
constexpr long long kBodyRowAround = 4;

// Returns count copies of c; none when count is below 1 (a title or body line longer than the frame allows).
std::string Run(long long count, char c) {
  return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string();
}

// Returns characters start+1 and start+2 of text, or what of them exists.
std::string Field(const std::string& text, size_t start) {
  return start < text.size() ? text.substr(start, 2) : std::string();
}

// The colours of one copy: all empty for the plain copy.
struct CopyColours {
  std::string frame, digits, separators, body, title;
};

// Returns the posting date with the date colours between its fields.
std::string DatePieces(const std::string& date, const CopyColours& c) {
  if (c.digits.empty() && c.separators.empty()) return date;
  return c.digits + Field(date, 0) + c.separators + "-" + c.digits + Field(date, 3) + c.separators + "-" + c.digits +
         Field(date, 6);
}

std::vector<std::string> StyleOneLines(const TypedEntry& entry, const CopyColours& c) {
  const long long gap = kFrameWidth - kTitleRowAround - static_cast<long long>(entry.title.size());
  const long long box = static_cast<long long>(entry.title.size()) + 2;
  std::vector<std::string> lines;
  lines.reserve(entry.body.size() + 4);
  lines.push_back(entry.stamp);
  lines.push_back(c.frame + "     " + kTopLeft + Run(10, kHorizontal) + kTopRight + Run(gap, ' ') + c.frame + kTopLeft +
                  Run(box, kHorizontal) + kTopRight);
  lines.push_back(c.frame + Run(5, kHorizontal) + kBranchLeft + " " + DatePieces(entry.postingDate, c) + c.frame + " " +
                  kBranchRight + Run(gap, kHorizontal) + kBranchLeft + " " + c.title + entry.title + c.frame + " " +
                  kVertical);
  lines.push_back(c.frame + "     " + kBottomLeft + Run(10, kHorizontal) + kBottomRight + Run(gap, ' ') + kBottomLeft +
                  Run(box, kHorizontal) + kBottomRight);
  for (const std::string& body : entry.body) lines.push_back(c.body + "  " + body);
  return lines;
}

std::vector<std::string> StyleTwoLines(const TypedEntry& entry, const CopyColours& c) {
  const long long gap = kFrameWidth - kTitleRowAround - static_cast<long long>(entry.title.size());
  const long long tab = static_cast<long long>(entry.title.size()) + kTitleBoxBeyondTitle;
  std::vector<std::string> lines;
  lines.reserve(entry.body.size() + 5);
  lines.push_back(entry.stamp);
  lines.push_back("      " + c.frame + kTopLeft + Run(tab, kHorizontal) + kTopRight);
  lines.push_back(c.frame + " " + kTopLeft + Run(4, kHorizontal) + kBranchLeft + " " + c.title + entry.title + ", " +
                  DatePieces(entry.postingDate, c) + c.frame + " " + kBranchRight + Run(gap, kHorizontal) + kTopRight);
  lines.push_back(c.frame + " " + kVertical + "    " + c.frame + kBottomLeft + Run(tab, kHorizontal) + kBottomRight +
                  Run(gap, ' ') + kVertical);
  for (const std::string& body : entry.body)
    lines.push_back(c.frame + " " + kVertical + " " + c.body + body +
                    Run(kFrameWidth - kBodyRowAround - static_cast<long long>(body.size()), ' ') + c.frame + kVertical);
  // Under the body rows: a blank, then the corners around the line.
  lines.push_back(c.frame + " " + kBottomLeft + Run(kFrameWidth - 3, kHorizontal) + kBottomRight);
  return lines;
}

std::vector<std::string> CopyLines(const TypedEntry& entry, int style, const CopyColours& colours) {
  if (style == 1) return StyleOneLines(entry, colours);
  if (style == 2) return StyleTwoLines(entry, colours);
  return {};
}

}  // namespace

std::vector<std::string> PlainCopyLines(const TypedEntry& entry, int style) { return CopyLines(entry, style, {}); }

std::vector<std::string> GraphicsCopyLines(const TypedEntry& entry, int style,
                                           const std::vector<std::string>& colours) {
  return CopyLines(entry, style, {colours.at(0), colours.at(1), colours.at(2), colours.at(3), colours.at(4)});
}

std::vector<std::string> ImportedCopyLines(const std::string& stamp, const std::vector<std::string>& lines) {
  std::vector<std::string> copy;
  copy.reserve(lines.size() + 1);
  copy.push_back(stamp);
  copy.insert(copy.end(), lines.begin(), lines.end());
  return copy;
}

std::string EntryFileBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}
