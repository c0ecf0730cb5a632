#include "app/add_news.h"

#include "app/answer.h"
#include "app/entry_layout.h"
#include "app/entry_store.h"
#include "app/entry_writer.h"
#include "app/import_names.h"
#include "app/line_editor.h"
#include "app/news_state.h"
#include "app/screen_colours.h"
#include "door/session/door_state.h"
#include "door/session/output.h"
#include "door/system/numbers.h"

namespace {

constexpr size_t kImportNameWidth = 25;
constexpr size_t kTitleWidth = 50;
constexpr size_t kStampWidth = 8;
// Blank runs at least this long inside the picture's frames go as cursor-forward codes.
constexpr size_t kShortestForwardRun = 5;

bool Graphics() { return door.caller.graphicsMode; }

// Returns line with each run of kShortestForwardRun or more blanks sent as a cursor-forward code.
std::string ForwardOverBlanks(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    if (line[i] != ' ') {
      out += line[i++];
      continue;
    }
    size_t end = line.find_first_not_of(' ', i);
    if (end == std::string::npos) end = line.size();
    if (end - i >= kShortestForwardRun) out += "\x1b[" + std::to_string(end - i) + "C";
    else out.append(end - i, ' ');
    i = end;
  }
  return out;
}

// Returns the picture's lines of one style: frame lines and the caption line (and style 2's last line).
std::vector<std::string> PictureOfStyle(int style, bool graphics) {
  const TypedEntry sample{"", "00-00-00", "Description", {style == 1 ? "News Style #1" : "News Style #2"}};
  if (!graphics) {
    std::vector<std::string> lines = PlainCopyLines(sample, style);
    lines.erase(lines.begin());
    return lines;
  }
  // Frame red, date digits blue, "-" magenta, caption white, title yellow; bold stays from the first code.
  const std::vector<std::string> colours = {"\x1b[31m", "\x1b[34m", "\x1b[35m", "\x1b[37m", "\x1b[33m"};
  std::vector<std::string> lines = GraphicsCopyLines(sample, style, colours);
  lines.erase(lines.begin());
  for (std::string& line : lines) line = ForwardOverBlanks(line);
  if (style == 1) {
    std::string& caption = lines.back();
    caption = "\x1b[37m" + caption.substr(caption.find("News"));
  } else {
    lines.back() = PlainCopyLines(sample, style).back();
  }
  return lines;
}

// Imports an entry from two files; false when a name was not found (back to the style prompt).
bool ImportNews() {
  // Held open until read: what is read is what was checked.
  ImportFile files[2];
  const char* const prompts[2] = {" Enter ASCII Name of News to Import: ", " Enter  ANSI Name of News to Import: "};
  NewLines(1);
  for (int i = 0; i < 2; ++i) {
    PrintText(Coloured(Graphics(), kYellow, prompts[i]));
    const std::string name = MixedCaseAnswer(kImportNameWidth);
    if (!files[i].Open(name)) {
      PrintLine(Coloured(Graphics(), kRed, "(" + name + " Not Found)"));
      NewLines(1);
      return false;
    }
  }
  NewLines(1);
  const std::string stamp = AskExpirationDate();
  const StoredEntry stored = SaveImportedEntry(stamp, files[0].ReadingName(), files[1].ReadingName());
  if (stored.outcome == StoredEntry::Outcome::Saved) {
    PrintLine(Coloured(Graphics(), kMagenta, "Files imported as News Entry #" + EntryNumberText(stored.number)));
  } else {
    PrintLine(stored.outcome == StoredEntry::Outcome::AreaFull ? AreaFullText(Graphics()) : NotSavedText(Graphics()));
  }
  NewLines(1);
  return true;
}

// Asks for the title and the expiration date, then runs the line editor.
void TypeNews(int style) {
  NewLines(1);
  PrintLine(Coloured(Graphics(), kRed, " News Title"));
  PrintLine(Coloured(Graphics(), kBlue, "(" + std::string(kTitleWidth, '-') + ")"));
  PrintText(" ");
  TypedEntry entry;
  entry.title = MixedCaseAnswer(kTitleWidth);
  NewLines(1);
  if (entry.title.empty()) return;
  entry.stamp = AskExpirationDate();
  entry.postingDate = TodayStamp();
  NewLines(1);
  RunLineEditor(entry, style);
}

}  // namespace

std::string DefaultStyleOf(const std::string& configured) {
  const double value = NumericValue(configured);
  if (value < 1 || value > 2) return "1";
  return std::to_string(RoundHalfEven(value));
}

std::string StylePromptText(const std::string& defaultStyle, bool graphics) {
  return Coloured(graphics, kGreen,
                  "News format Style: (1,2), (H)elp, (I)mport, (Q)uit, (Enter)=" + defaultStyle + "? ");
}

std::vector<std::string> StylePictureLines(bool graphics) {
  std::vector<std::string> lines = {""};
  for (int style : {1, 2}) {
    std::vector<std::string> picture = PictureOfStyle(style, graphics);
    lines.insert(lines.end(), picture.begin(), picture.end());
    lines.push_back("");
  }
  // The frame's first colour code resets the attributes and sets bold; the later ones keep it.
  constexpr std::string_view kFrameRed = "\x1b[31m";
  if (graphics) lines[1].replace(lines[1].find(kFrameRed), kFrameRed.size(), "\x1b[0;1;31m");
  return lines;
}

std::string AskExpirationDate() {
  for (;;) {
    const bool graphics = Graphics();
    PrintLine(Coloured(graphics, kRed, " News Expiration Date"));
    PrintLine(Coloured(graphics, kBlue, "(") + Coloured(graphics, kCyan, "00-00-00") + Coloured(graphics, kBlue, ")"));
    PrintText(" ");
    std::string stamp = Answer(kStampWidth);
    if (stamp.empty()) stamp = "00-00-00";
    if (!StampIsPast(stamp)) return stamp;
    PrintLine(Coloured(Graphics(), kMagenta, "That date is older than today's date!  Please retry."));
  }
}

void AddNews() {
  if (news.entryCount >= kMostEntries) {
    PrintLine(AreaFullText(Graphics()));
    return;
  }
  for (;;) {
    const std::string defaultStyle = DefaultStyleOf(news.settings.defaultStyle);
    PrintText(StylePromptText(defaultStyle, Graphics()));
    std::string reply = Answer(1);
    if (reply == "H") {
      for (const std::string& line : StylePictureLines(Graphics())) PrintLine(line);
      continue;
    }
    if (reply == "Q") {
      NewLines(1);
      return;
    }
    if (reply == "I") {
      if (ImportNews()) return;
      continue;
    }
    if (reply.empty()) reply = defaultStyle;
    if (reply == "1" || reply == "2") {
      TypeNews(reply == "1" ? 1 : 2);
      return;
    }
  }
}
