#pragma once
// The line editor: the body of a typed entry, line by line with word wrap at
// 72 characters, then the one-letter commands (abort, continue, delete, edit,
// file import, help, insert, list, save, title).
#include <string>
#include <vector>

#include "app/entry_layout.h"

// The most body lines an entry holds, and the most characters a typed line holds.
constexpr int kMostBodyLines = 99;
constexpr size_t kBodyLineWidth = 72;

// What word wrap makes of a typed line that has grown past 71 characters.
struct WrappedLine {
  std::string kept;   // the line as stored
  std::string carry;  // the word that moves to the next line (empty when none)
};

// Returns line split at its last blank in columns 40 onward (the blank
// dropped); the whole line and no carry when no blank lies there.
WrappedLine WrapTypedLine(const std::string& line);

// Returns the start banner, the ruler, and the line prompt of line n (two columns, then ": ").
std::string EditorBannerText(bool graphics);
std::string RulerText(bool graphics);
std::string LinePromptText(int n, bool graphics);

// Returns the editor's command prompt.
std::string EditorCommandPromptText(bool graphics);

// Returns the thirteen lines of the editor's help box (an empty line first).
std::vector<std::string> EditorHelpLines(bool graphics);

// Returns the list's three header lines for the entry that will be number number.
std::vector<std::string> ListHeaderLines(const std::string& conferenceName, int number, const std::string& author,
                                         const TypedEntry& entry, bool graphics);

// Returns the number that reply reads as when it is one of lines 1 to count; 0 otherwise.
int LineNumberAnswer(const std::string& reply, int count);

// Runs the editor on entry (title, stamp and posting date set, body empty) in
// style 1 or 2 until it is aborted or saved; the entry's body is empty
// afterwards. May end the program.
void RunLineEditor(TypedEntry& entry, int style);
