/*
 * Lets a caller type a news entry and rework it with one-letter commands until it is saved or
 * given up. RunLineEditor empties the body, has TypeLines fill it, then loops over the command
 * prompt and runs the matching handler from kCommands. The handlers change the caller's TypedEntry
 * directly through the reference in Editor and return a Next that says whether to prompt again or
 * leave. Line numbers shown on screen count from 1 while the body is indexed from 0;
 * LineNumberAnswer turns a reply into a number within range. The text builders at the end take the
 * graphics mode as an argument and print nothing.
 */
#include "app/line_editor.h"

#include <algorithm>

#include "app/answer.h"
#include "app/configuration.h"
#include "app/entry_store.h"
#include "app/entry_writer.h"
#include "app/import_names.h"
#include "app/news_state.h"
#include "app/screen_colours.h"
#include "door/console/keyboard.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/paging.h"
#include "door/system/numbers.h"
#include "door/system/text_reader.h"

namespace {

// Word wrap looks back for a blank as far as this column.
constexpr size_t kWrapColumn = 40;
// An imported line keeps this many characters.
constexpr size_t kImportedWidth = 71;
// The list's page counter: it starts here and pauses when it reaches kListPauseAt.
constexpr int kListCounterStart = 4;
constexpr int kListPauseAt = 21;
// Two columns wider than kTitleWidth, so a title typed at full length still has blanks before the
// next label.
constexpr size_t kHeaderField = 52;
constexpr size_t kTitleWidth = 50;
// The longest name of a file to import that the editor asks for.
constexpr size_t kLongestImportName = 50;
constexpr size_t kStampWidth = 8;

// One byte each, so a plain help row's length in bytes is also its width in columns.
constexpr char kHelpTopLeft = '\xDA', kHelpTopRight = '\xBF', kHelpBottomLeft = '\xC0', kHelpBottomRight = '\xD9';
constexpr char kHelpLine = '\xC4', kHelpBar = '\xB3', kHelpArrow = '\x10';

// HelpRow relies on these sizes: a label has the form "(X)rest" with at most 11 characters and a
// description has at most 45. Its graphics branch subtracts the sizes as unsigned numbers, so a
// longer text would give a huge padding instead of none.
const struct {
  const char* label;
  const char* description;
} kHelpRows[] = {
    {"(A)bort", "Abort NEWS entry and return to the main menu"},
    {"(C)ontinue", "Continue entry of the NEWS"},
    {"(D)elete", "Delete a line out of the NEWS entry"},
    {"(E)dit", "Edit a line of the NEWS entry"},
    {"(F)ile Imp", "Import a file into the NEWS"},
    {"(H)elp", "This HELP file"},
    {"(I)nsert", "Insert one line"},
    {"(L)ist", "List the NEWS entry"},
    {"(T)itle", "Change the title of NEWS entry"},
    {"(S)ave", "Save NEWS and return to the main menu"},
};

// Text already as long as width comes back whole, never cut, so a long value pushes what follows
// it to the right.
std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Forward(size_t count) { return "\x1b[" + std::to_string(count) + "C"; }

// Returns a help row's label in its colours: "(" and ")" yellow, the letter red, the rest green.
std::string ColouredLabel(const std::string& label) {
  // Picks the label apart by position: "(A)bort" gives "A" from index 1 and "bort" from index 3.
  return "\x1b[33m(\x1b[31m" + label.substr(1, 1) + "\x1b[33m)\x1b[32m" + label.substr(3);
}

// Both branches fill the 61 columns between the bars: a blank, 11 for the label, two line
// characters, the arrow, a blank and 45 for the description.
std::string HelpRow(const std::string& label, const std::string& description, bool graphics) {
  if (!graphics)
    return std::string(9, ' ') + kHelpBar + " " + Padded(label, 11) + kHelpLine + kHelpLine + kHelpArrow + " " +
           Padded(description, 45) + kHelpBar;
  // The padding is worked out from the bare label, because the colour sequences that ColouredLabel
  // adds take bytes but no columns. "(E)dit" has 6 characters and gets 5 columns, which are
  // skipped with a cursor move; "(A)bort" gets 4 blanks.
  const size_t labelPad = 11 - label.size();
  const size_t descriptionPad = 45 - description.size();
  // The row ends in colour 36 and sets none before its left bar, so that bar, and the bottom
  // border after the last row, take the colour left by the line before.
  return "\x1b[9C" + std::string(1, kHelpBar) + " " + ColouredLabel(label) +
         (labelPad == 5 ? Forward(5) : std::string(labelPad, ' ')) + "\x1b[34m" + kHelpLine + kHelpLine + " \x1b[D" +
         kHelpArrow + " \x1b[35m" + description +
         (description.size() < 44 ? Forward(descriptionPad) : std::string(descriptionPad, ' ')) + "\x1b[36m" + kHelpBar;
}

// The state of one addition in the editor.
struct Editor {
  // A reference to the entry given to RunLineEditor, so a change made by a command is at once a
  // change to the caller's object.
  TypedEntry& entry;
  int style;
  bool Graphics() const { return door.caller.graphicsMode; }
  int Count() const { return static_cast<int>(entry.body.size()); }
};

// What a command leaves the editor to do next.
enum class Next { Prompt, Leave };

// Ends a typed body line. Not through the paging check: in non-stop output it
// takes a waiting key, and a caller who types or pastes ahead would lose it.
void EndTypedLine() { PrintText("\r\n"); }

// Reads one body line, starting from carry (printed first, then cleared);
// sets carry to the word that wrap moves on. No idle limit while a caller writes.
std::string ReadBodyLine(std::string& carry) {
  MixedCaseInput mixed;
  PrintIfGraphics(kWhite);
  // The carried word becomes part of the line and can be erased with backspace like typed text.
  std::string line = carry;
  if (!carry.empty()) PrintText(carry);
  carry.clear();
  for (;;) {
    const int key = WaitForKey(IdleCheck::Off);
    if (key == kStatusChanged) {
      PrintIfGraphics(kWhite);
      continue;
    }
    if (key <= 0 || key >= kFirstExtendedKey) continue;
    if (key == kKeyBackspace) {
      // On an empty line backspace does nothing, so it cannot eat into the prompt or return to the
      // line before.
      if (!line.empty()) {
        EraseBack(1);
        line.pop_back();
      }
      continue;
    }
    if (key == kKeyEnter) {
      EndTypedLine();
      return line;
    }
    // Every other character goes into the line, control codes included: a
    // caller's own colour sequences are part of the news.
    const char typed = static_cast<char>(key);
    line += typed;
    PrintText(std::string(1, typed));
    // The length is tested only after a typed character, so a long carry is shown whole and wraps
    // at the next key.
    if (line.size() < kBodyLineWidth) continue;
    WrappedLine wrapped = WrapTypedLine(line);
    // The carried word was already echoed on this line; it is wiped here because the next call
    // prints it again after its own prompt.
    if (!wrapped.carry.empty()) EraseBack(static_cast<int>(wrapped.carry.size()));
    EndTypedLine();
    carry = std::move(wrapped.carry);
    return wrapped.kept;
  }
}

// Types lines from line on (the body is cut to the lines before it) until an empty line or line 99.
void TypeLines(Editor& editor, int line, std::string carry) {
  std::vector<std::string>& body = editor.entry.body;
  // Continue passes the number of the last line, so that line is dropped here and comes back
  // through carry. A line greater than the body's size plus one would leave empty lines in
  // between.
  body.resize(static_cast<size_t>(line - 1));
  for (;;) {
    PrintText(LinePromptText(line, editor.Graphics()));
    std::string text = ReadBodyLine(carry);
    if (line == kMostBodyLines) {
      // The last line is taken as typed; what wrap carried has nowhere to go.
      body.push_back(text);
      return;
    }
    // An empty line ends the typing, so a single "." is how a caller enters a blank line; it is
    // stored as one blank.
    if (text == ".") text = " ";
    // Wrap cannot end the typing by accident, since the part it keeps has at least 39 characters.
    // After Continue, erasing the last line and pressing Enter removes it, as it was already cut
    // from the body.
    if (text.empty()) return;
    body.push_back(text);
    ++line;
  }
}

Next Abort(Editor& editor) {
  NewLines(1);
  const bool graphics = editor.Graphics();
  PrintText(Coloured(graphics, kYellow, "Abort Addition (") + Coloured(graphics, kRed, "Enter") +
            Coloured(graphics, kYellow, ")=no? "));
  // Anything but "Y", a bare Enter included, returns to the prompt with the body untouched.
  if (Answer(1) != "Y") return Next::Prompt;
  PrintLineWithBell(Coloured(editor.Graphics(), kMagenta, "News Entry Aborted!"));
  editor.entry.body.clear();
  return Next::Leave;
}

Next Continue(Editor& editor) {
  const std::vector<std::string>& body = editor.entry.body;
  const int line = body.empty() ? 1 : editor.Count();
  std::string carry = body.empty() ? std::string() : body.back();
  NewLines(1);
  PrintLine(RulerText(editor.Graphics()));
  TypeLines(editor, line, std::move(carry));
  return Next::Prompt;
}

// Prints a question for a line number, yellow with the "#" in red: before + "#" + after.
void AskLineNumber(bool graphics, std::string_view before, std::string_view after) {
  PrintText(Coloured(graphics, kYellow, before) + Coloured(graphics, kRed, "#") + Coloured(graphics, kYellow, after));
}

Next Delete(Editor& editor) {
  NewLines(1);
  PrintText(Coloured(editor.Graphics(), kYellow, "Enter line (#) to delete? "));
  const std::string reply = Answer(2);
  // With an empty body the count is 0, so no reply passes and the erase below is not reached.
  const int line = LineNumberAnswer(reply, editor.Count());
  if (line == 0) return Next::Prompt;
  PrintLine(Coloured(editor.Graphics(), kMagenta, "Deleted line #" + reply));
  editor.entry.body.erase(editor.entry.body.begin() + (line - 1));
  return Next::Prompt;
}

Next Edit(Editor& editor) {
  NewLines(1);
  AskLineNumber(editor.Graphics(), "Enter line (", ") to edit? ");
  const int line = LineNumberAnswer(Answer(2), editor.Count());
  if (line == 0) return Next::Prompt;
  // Used twice, so the old text and the new one start in the same column, one above the other.
  const std::string prompt = Coloured(editor.Graphics(), kYellow, " " + std::to_string(line) + ": ");
  NewLines(1);
  PrintLine(RulerText(editor.Graphics()));
  PrintText(prompt);
  PrintLine(Coloured(editor.Graphics(), kWhite, editor.entry.body[static_cast<size_t>(line - 1)]));
  PrintText(prompt);
  const std::string text = MixedCaseAnswer(kBodyLineWidth);
  // A bare Enter keeps the old line.
  if (!text.empty()) editor.entry.body[static_cast<size_t>(line - 1)] = text;
  return Next::Prompt;
}

Next FileImport(Editor& editor) {
  NewLines(1);
  PrintText(Coloured(editor.Graphics(), kYellow, "Filename to Import? "));
  const std::string name = TrimBlanks(MixedCaseAnswer(kLongestImportName));
  if (name.empty()) return Next::Prompt;
  // Must outlive the reading: ReadingName may go through the descriptor that checked holds. Being
  // declared before file, it is also destroyed after it.
  ImportFile checked;
  TextLineReader file;
  // The check has to come first, since it sets the name that file then opens. A refused file gets
  // the same message as a missing one.
  if (!checked.Open(name) || !file.Open(checked.ReadingName())) {
    PrintLine(Coloured(editor.Graphics(), kMagenta, "File (" + name + ") not found!"));
    return Next::Prompt;
  }
  std::vector<std::string>& body = editor.entry.body;
  const size_t linesBefore = body.size();
  std::string line;
  while (file.ReadLine(line)) {
    // Tested after a line was read, so the warning appears only when a line is left over. With 97
    // lines in the body, a file of 2 lines fits silently and the third line of a longer one stops
    // the import.
    if (editor.Count() == kMostBodyLines) {
      PrintLine(Coloured(editor.Graphics(), kMagenta, "Too many lines, complete file was not imported!"));
      break;
    }
    // The message gives the line's number in the body, not in the file: with 10 lines there
    // before, the file's third line is reported as #13.
    if (line.size() > kImportedWidth) {
      line.resize(kImportedWidth);
      PrintLine(Coloured(editor.Graphics(), kMagenta,
                         "Line #" + std::to_string(editor.Count() + 1) + " too long, end of line was not imported!"));
    }
    body.push_back(line);
  }
  // The loop ends in the same way at the end of the file and at a failed read; the error code
  // tells them apart.
  if (file.Error() != 0) {
    // Part of a file would pass for all of it: what came before the failed read goes again.
    body.resize(linesBefore);
    PrintLine(Coloured(editor.Graphics(), kMagenta, "File (" + name + ") could not be read, nothing imported!"));
    return Next::Prompt;
  }
  file.Close();
  PrintLine(Coloured(editor.Graphics(), kMagenta, "File Imported!"));
  return Next::Prompt;
}

Next Help(Editor& editor) {
  for (const std::string& line : EditorHelpLines(editor.Graphics())) PrintLine(line);
  return Next::Prompt;
}

Next Insert(Editor& editor) {
  NewLines(1);
  AskLineNumber(editor.Graphics(), "Insert before what line (", ")? ");
  std::string reply = Answer(2);
  std::erase(reply, ' ');
  const int line = LineNumberAnswer(reply, editor.Count());
  // A full body takes no more lines.
  if (line == 0 || editor.Count() == kMostBodyLines) return Next::Prompt;
  editor.entry.body.insert(editor.entry.body.begin() + (line - 1), " ");
  return Next::Prompt;
}

Next List(Editor& editor) {
  NewLines(1);
  const ConferenceRecord& conference = news.settings.Conference(news.currentConference);
  // The number shown is one more than the current count of entries; Save reports the number that
  // storing returned.
  for (const std::string& line :
       ListHeaderLines(conference.name, CountEntries() + 1, door.caller.userName, editor.entry, editor.Graphics()))
    PrintLine(line);
  NewLines(1);
  PrintLine(RulerText(editor.Graphics()));
  int counter = kListCounterStart;
  for (int k = 1; k <= editor.Count(); ++k) {
    PrintText(LinePromptText(k, editor.Graphics()));
    PrintLine(Coloured(editor.Graphics(), kWhite, editor.entry.body[static_cast<size_t>(k - 1)]));
    if (counter == kListPauseAt) {
      PressAnyKey();
      counter = 0;
    } else {
      ++counter;
    }
  }
  return Next::Prompt;
}

Next Save(Editor& editor) {
  // The outcome decides whether the body may go: it is cleared only after a successful save.
  const StoredEntry stored = SaveTypedEntry(editor.entry, editor.style);
  NewLines(1);
  if (stored.outcome != StoredEntry::Outcome::Saved) {
    // The body stays, so the caller can try again or abort.
    PrintLine(stored.outcome == StoredEntry::Outcome::AreaFull ? AreaFullText(editor.Graphics())
                                                               : NotSavedText(editor.Graphics()));
    return Next::Prompt;
  }
  editor.entry.body.clear();
  PrintLine(Coloured(editor.Graphics(), kMagenta, "News #" + EntryNumberText(stored.number) + " saved!"));
  NewLines(1);
  return Next::Leave;
}

// Prints "(" + current padded to width + ")" as the T command shows a value, then the blank the answer starts after.
void ShowCurrent(const std::string& current, size_t width, bool graphics) {
  PrintLine(Coloured(graphics, kBlue, "(") + Coloured(graphics, kCyan, Padded(current, width)) +
            Coloured(graphics, kBlue, ")"));
  // The blank puts the answer under the first character of the value, past the "(".
  PrintText(" ");
}

Next Title(Editor& editor) {
  NewLines(1);
  PrintLine(Coloured(editor.Graphics(), kRed, " Change News Title"));
  ShowCurrent(editor.entry.title, kTitleWidth, editor.Graphics());
  const std::string title = MixedCaseAnswer(kTitleWidth);
  NewLines(1);
  // A bare Enter keeps the title, and likewise the expiration stamp below.
  if (!title.empty()) editor.entry.title = title;
  PrintLine(Coloured(editor.Graphics(), kRed, " News Expiration Date"));
  ShowCurrent(editor.entry.stamp, kStampWidth, editor.Graphics());
  const std::string stamp = Answer(kStampWidth);
  if (!stamp.empty()) editor.entry.stamp = stamp;
  return Next::Prompt;
}

// RunLineEditor compares the whole reply with these strings, so a new command needs a row here as
// well as its text in the prompt and the help rows.
const struct {
  const char* reply;
  Next (*run)(Editor&);
} kCommands[] = {
    {"A", Abort}, {"C", Continue}, {"D", Delete}, {"E", Edit}, {"F", FileImport}, {"H", Help},
    {"?", Help},  {"I", Insert},   {"L", List},   {"S", Save}, {"T", Title},
};

}  // namespace

WrappedLine WrapTypedLine(const std::string& line) {
  const size_t blank = line.find_last_of(' ');
  // A last blank before index 39 does not count, and the line is then split at full width even
  // inside a word. Otherwise the blank itself is dropped: in a line of 72 characters with its last
  // blank at index 60, 60 are kept and 11 carried.
  if (blank == std::string::npos || blank + 1 < kWrapColumn) return {line, {}};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

// The width follows kBodyLineWidth, but the 99 is written out and must be changed along with
// kMostBodyLines.
std::string EditorBannerText(bool graphics) {
  return Coloured(
      graphics, kRed,
      "    Start typing news.  (Enter)=End, (99 lines max, " + std::to_string(kBodyLineWidth) + " chars/line).");
}

std::string RulerText(bool graphics) {
  // The four characters before the dashes match the width of LinePromptText, so the dashes stand
  // over the text.
  return Coloured(graphics, kBlue, "   (" + std::string(kBodyLineWidth, '-') + ")");
}

std::string LinePromptText(int n, bool graphics) {
  // Numbers below 10 get a leading blank, so prompts from 1 to 99 are four columns wide: " 7: "
  // and "12: ".
  return Coloured(graphics, kYellow, (n < 10 ? " " : "") + std::to_string(n) + ": ");
}

std::string EditorCommandPromptText(bool graphics) {
  return Coloured(graphics, kCyan, "(A), (C), (D), (E), (F), (H), (I), (L), (T), (S)? ");
}

std::vector<std::string> EditorHelpLines(bool graphics) {
  const std::string margin = graphics ? "\x1b[9C" : std::string(9, ' ');
  // 61 is the inner width of the rows HelpRow builds; the two must change together.
  const std::string rule(61, kHelpLine);
  std::vector<std::string> lines = {""};
  lines.push_back(margin + (graphics ? std::string(kCyan) : std::string()) + kHelpTopLeft + rule + kHelpTopRight);
  for (const auto& row : kHelpRows) lines.push_back(HelpRow(row.label, row.description, graphics));
  lines.push_back(margin + kHelpBottomLeft + rule + kHelpBottomRight);
  return lines;
}

std::vector<std::string> ListHeaderLines(const std::string& conferenceName, int number, const std::string& author,
                                         const TypedEntry& entry, bool graphics) {
  // The left labels take 8 columns and the right ones 10, so the values line up in both columns as
  // long as the left value fits kHeaderField.
  return {
      Coloured(graphics, kGreen, "  Area: ") + Coloured(graphics, kYellow, Padded(conferenceName, kHeaderField)) +
          Coloured(graphics, kGreen, "  News #:") + Coloured(graphics, kYellow, " " + std::to_string(number)),
      Coloured(graphics, kGreen, "  From: ") + Coloured(graphics, kYellow, Padded(author, kHeaderField)) +
          Coloured(graphics, kGreen, "    Date: ") + Coloured(graphics, kYellow, entry.postingDate),
      Coloured(graphics, kGreen, " Title: ") + Coloured(graphics, kYellow, Padded(entry.title, kHeaderField)) +
          Coloured(graphics, kGreen, "Exp Date: ") + Coloured(graphics, kYellow, entry.stamp),
  };
}

int LineNumberAnswer(const std::string& reply, int count) {
  const double value = NumericValue(reply);
  if (value < 1 || value > count) return 0;
  return static_cast<int>(value);
}

void RunLineEditor(TypedEntry& entry, int style) {
  Editor editor{entry, style};
  // Whatever body the entry came with is discarded; its title and stamp stay as the caller set
  // them.
  entry.body.clear();
  PrintLine(EditorBannerText(editor.Graphics()));
  PrintLine(RulerText(editor.Graphics()));
  TypeLines(editor, 1, {});
  for (;;) {
    NewLines(1);
    PrintText(EditorCommandPromptText(editor.Graphics()));
    const std::string reply = Answer(1);
    // A reply that matches no row, such as a bare Enter, falls through and the prompt is shown
    // again.
    for (const auto& command : kCommands) {
      if (reply != command.reply) continue;
      // Only a confirmed Abort or a successful Save returns Leave, and the body is empty when
      // control goes back to the caller.
      if (command.run(editor) == Next::Leave) {
        entry.body.clear();
        return;
      }
      break;
    }
  }
}
