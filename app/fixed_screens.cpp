/*
 * Builds the fixed screens of the door (title, command summary, help box, info screen) and prints
 * them for the caller. The line builders only return strings, in a plain or an ANSI form chosen by
 * their graphics argument; the show functions pass in the caller's graphics mode and do the
 * printing. Both forms fill the same columns, so a change to one layout has to be made in the
 * other as well. In the ANSI form a colour code stays in force until the next one, across line
 * ends too, so the order of the pieces decides the colour of each border.
 */
#include "app/fixed_screens.h"

#include "app/configuration.h"
#include "app/screen_colours.h"
#include "door/console/screen.h"
#include "door/session/door_state.h"
#include "door/session/output.h"
#include "door/system/numbers.h"

namespace {

// Columns between the side borders. The title texts are padded by hand to 58, and a logo row
// reaches it as 4 + 50 + 4.
constexpr int kTitleInner = 58;
constexpr int kSummaryInner = 72;
constexpr int kHelpInner = 56;
constexpr std::string_view kDefaultColour = "\x1b[39m";
// The box colours after the first change: the bold of the first code stays.
constexpr std::string_view kBorderYellow = "\x1b[33m";
constexpr std::string_view kLogoCyan = "\x1b[36m";
constexpr std::string_view kTextGreen = "\x1b[32m";

// The count must not be negative: the cast would turn it into a huge length. The callers here pass
// the box widths.
std::string Repeated(char glyph, int count) { return std::string(static_cast<size_t>(count), glyph); }

// Returns the cursor-forward code over count columns.
std::string Forward(size_t count) { return "\x1b[" + std::to_string(count) + "C"; }

// Returns text with every run of two or more blanks sent as a cursor-forward code.
std::string BlankRunsForward(const std::string& text) {
  // A single blank is copied as it is, since a code would be longer. "a  b" becomes a, the code
  // for 2 columns, then b. The code moves the cursor without erasing, so whatever stands in the
  // skipped cells stays visible.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t end = text.find_first_not_of(' ', i);
    if (end == std::string::npos) end = text.size();
    if (end - i >= 2) {
      out += Forward(end - i);
      i = end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Returns a box row's text coloured as the menus show it: "(" and ")" yellow,
// what they enclose red, the words green; blank runs as cursor-forward codes.
std::string MenuColoured(const std::string& text) {
  std::string out;
  // Starts empty so that the first visible glyph sends its colour, whatever was in force before.
  std::string_view current;
  bool insideParentheses = false;
  for (size_t i = 0; i < text.size();) {
    // Blanks show no foreground colour, so they leave the current one alone: in "(A)dd News" the
    // word News follows dd without a second green code.
    if (text[i] == ' ') {
      size_t end = text.find_first_not_of(' ', i);
      if (end == std::string::npos) end = text.size();
      out += BlankRunsForward(text.substr(i, end - i));
      i = end;
      continue;
    }
    std::string_view colour;
    if (text[i] == '(' || text[i] == ')') {
      colour = kYellow;
      // An opening parenthesis turns the red on for what follows, a closing one turns it off; the
      // parentheses themselves are yellow either way.
      insideParentheses = text[i] == '(';
    } else {
      colour = insideParentheses ? kRed : kGreen;
    }
    if (colour != current) {
      out += colour;
      current = colour;
    }
    out += text[i++];
  }
  return out;
}

// Each row must be exactly 72 characters long, because nothing pads it and the right border
// follows directly.
const char* const kSummaryRows[] = {
    "     (A)dd News, (H)elp, (G)raphics Toggle, (P)age Sysop, (R)enumber    ",
    "            (V)iew/Delete News, (Q)uit to Menu, (QU)it to BBS           ",
};

// Keys are padded to 12 characters so that the arrows line up. With 4 columns for the arrow and
// its blank, 40 of the 56 remain for a description.
const struct {
  const char* key;
  const char* description;
} kHelpRows[] = {
    {" (A)dd      ", "Begin entry of a new NEWS entry"},
    {" (G)raphics ", "ANSI Graphics Toggle ON/OFF"},
    {" (H)elp     ", "This HELP file"},
    {" (P)age     ", "Page the Sysop for CHAT"},
    {" (R)enumber ", "Renumber News Files (check Exp Dates)"},
    {" (V)iew     ", "View/Delete News Files"},
    {" (Q)uit     ", "Quit and return to News Selection Menu"},
    {" (QU) Quit  ", "Quit and return to the BBS"},
    {" (*) Info   ", "Special Noticor Information"},
};

void PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) PrintLine(line);
}

}  // namespace

std::string CentredIn80(const std::string& text) {
  constexpr size_t kWidth = kScreenColumns;
  // A text as wide as the screen or wider gets no blanks, which keeps the count from going
  // negative. An odd remainder gives a half that is rounded to even: on 80 columns, 13 characters
  // leave 33.5 and get 34 blanks, 15 leave 32.5 and get 32.
  const long long blanks =
      text.size() >= kWidth ? 0 : RoundHalfEven((static_cast<double>(kWidth) - static_cast<double>(text.size())) / 2);
  return std::string(static_cast<size_t>(blanks), ' ') + text;
}

const std::vector<std::string>& LogoRows() {
  // N O T I C O R in double-line strokes, centred in 50 columns.
  static const std::vector<std::string> rows = {
      "    \xD6\xB7  \xD2  \xD6\xC4\xC4\xC4\xB7  \xC4\xC4\xD2\xC4\xC4  \xD2  \xD6\xC4\xC4\xC4  \xD6\xC4\xC4\xC4\xB7  "
      "\xD6\xC4\xC4\xC4\xB7    ",
      "    \xBA\xD3\xB7 \xBA  \xBA   \xBA    \xBA    \xBA  \xBA     \xBA   \xBA  \xC7\xC4\xC2\xC4\xBD    ",
      "    \xD0 \xD3\xC4\xBD  \xD3\xC4\xC4\xC4\xBD    \xD0    \xD0  \xD3\xC4\xC4\xC4  \xD3\xC4\xC4\xC4\xBD  "
      "\xD0 \xC0\xC4\xC4    ",
  };
  // The rows are built on the first call and live until the program ends, so the reference stays
  // valid.
  return rows;
}

std::vector<std::string> TitleScreenLines(bool graphics) {
  const std::string indent(11, ' ');
  const std::string side = "\xDB";
  const std::string empty(kTitleInner, ' ');
  const std::string firstText = std::string(24, ' ') + "PCBoard/Gap" + std::string(23, ' ');
  const std::string secondText = std::string(23, ' ') + "Noticor Door" + std::string(23, ' ');
  std::vector<std::string> lines;
  if (!graphics) {
    lines.push_back(indent + side + Repeated('\xDF', kTitleInner) + side);
    lines.push_back(indent + side + empty + side);
    for (const std::string& row : LogoRows()) lines.push_back(indent + side + "    " + row + "    " + side);
    lines.push_back(indent + side + empty + side);
    lines.push_back(indent + side + firstText + side);
    lines.push_back(indent + side + secondText + side);
    lines.push_back(indent + side + empty + side);
    lines.push_back(indent + side + empty + side);
    lines.push_back(indent + side + Repeated('\xDC', kTitleInner) + side);
    return lines;
  }
  const std::string start = Forward(11);
  // Carries no colour code of its own: its borders are yellow only because the line before it
  // ended in yellow.
  const std::string emptyLine = start + side + Forward(kTitleInner) + side;
  // A text line: its blank runs skipped, the text green, the border back in yellow.
  auto textLine = [&](const std::string& text) {
    // The text must hold a non-blank character, or both searches find nothing. For the first text,
    // first is 24 and last is 34, so 24 columns are skipped, 11 characters printed and 58 - 34 - 1
    // = 23 skipped.
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return start + side + Forward(first) + std::string(kTextGreen) + text.substr(first, last - first + 1) +
           Forward(text.size() - last - 1) + std::string(kBorderYellow) + side;
  };
  // The only title line that sends the full yellow code; later lines return to yellow with the
  // short code.
  lines.push_back(std::string(kDefaultColour) + start + std::string(kYellow) + side + Repeated('\xDF', kTitleInner) +
                  side);
  lines.push_back(emptyLine);
  for (const std::string& row : LogoRows())
    lines.push_back(start + side + std::string(kLogoCyan) + "    " + row + "    " + std::string(kBorderYellow) + side);
  lines.push_back(emptyLine);
  lines.push_back(textLine(firstText));
  lines.push_back(textLine(secondText));
  lines.push_back(emptyLine);
  lines.push_back(emptyLine);
  lines.push_back(start + side + Repeated('\xDC', kTitleInner) + side);
  return lines;
}

std::vector<std::string> CommandSummaryLines(bool graphics) {
  const std::string top = "\xDA" + Repeated('\xC4', kSummaryInner) + "\xBF";
  const std::string bottom = "\xC0" + Repeated('\xC4', kSummaryInner) + "\xD9";
  std::vector<std::string> lines;
  if (!graphics) {
    lines.push_back("   " + top);
    for (const char* row : kSummaryRows) lines.push_back("   \xB3" + std::string(row) + "\xB3");
    lines.push_back("   " + bottom);
    return lines;
  }
  const std::string start = Forward(3) + std::string(kCyan);
  lines.push_back(std::string(kDefaultColour) + start + top);
  // The coloured row ends in the colour of its last word, so cyan is sent again before the right
  // border.
  for (const char* row : kSummaryRows)
    lines.push_back(start + "\xB3" + MenuColoured(row) + std::string(kCyan) + "\xB3");
  lines.push_back(start + bottom);
  return lines;
}

std::vector<std::string> HelpBoxLines(bool graphics) {
  const std::string indent(11, ' ');
  const std::string top = "\xDA" + Repeated('\xC4', kHelpInner) + "\xBF";
  const std::string bottom = "\xC0" + Repeated('\xC4', kHelpInner) + "\xD9";
  std::vector<std::string> lines;
  const std::string start = graphics ? Forward(11) + std::string(kCyan) : indent;
  lines.push_back(start + top);
  for (const auto& row : kHelpRows) {
    const std::string key = row.key;
    const std::string description = row.description;
    // Key, three arrow columns, one blank and the description. The longest description has 38
    // characters: 12 + 3 + 1 + 38 = 54, which leaves 2 for padding. The sum must not exceed 56, as
    // the subtraction below is unsigned and would wrap.
    const size_t used = key.size() + 3 + 1 + description.size();
    const std::string padding(kHelpInner - used, ' ');
    if (!graphics) {
      lines.push_back(indent + "\xB3" + key + "\xC4\xC4\x10 " + description + padding + "\xB3");
    } else {
      // The code after the third blank steps back one column, so the arrow head lands on that
      // blank and the row stays as wide as the plain one.
      lines.push_back(start + "\xB3" + MenuColoured(key) + std::string(kBlue) + "\xC4\xC4 \x1b[D\x10 " +
                      std::string(kMagenta) + description + BlankRunsForward(padding) + std::string(kCyan) + "\xB3");
    }
  }
  lines.push_back(start + bottom);
  return lines;
}

void ShowTitleScreen() {
  PrintLines(TitleScreenLines(door.caller.graphicsMode));
  NewLines(1);
  // The box leaves yellow in force in graphics mode, so the version line needs its own colour
  // first.
  PrintIfGraphics(kRed);
  PrintLine(CentredIn80("Version " + versionText));
  NewLines(1);
}

void ShowCommandSummary() {
  NewLines(1);
  PrintLines(CommandSummaryLines(door.caller.graphicsMode));
}

void ShowHelpBox() { PrintLines(HelpBoxLines(door.caller.graphicsMode)); }

void ShowInfoScreen() {
  // Unlike the other screens here, this one clears the screen before it prints.
  ClearScreen();
  NewLines(2);
  PrintIfGraphics(kYellow);
  PrintLine(CentredIn80("Noticor - Version " + versionText));
  NewLines(1);
}
