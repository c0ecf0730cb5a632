#pragma once
// Stopping output at screen-sized pages: the paging check after every line
// break, the MORE and press-any-key prompts, and the paged file display.
#include <string>
#include <string_view>

// The pause that a file display's page boundary shows.
enum class PausePrompt { More, PressAnyKey };

// Returns the MORE prompt as sent in graphics mode or in plain mode (45 characters shown either way).
std::string_view MorePromptText(bool graphics);

// Returns the press-any-key prompt as sent in graphics mode or in plain mode (28 characters shown).
std::string_view PressAnyKeyText(bool graphics);

// Counts one written line and lets the sysop's status and function keys act;
// at a page boundary of a file display shows the MORE or press-any-key prompt
// and acts on the answer; in non-stop mode swallows waiting keys (Ctrl-K or
// Ctrl-X ends non-stop mode). May end the program (idle, time, F8).
void PagingCheck();

// Shows the press-any-key prompt, waits for Enter, Ctrl-K, Ctrl-X or a
// printable key (idle check on), then erases the prompt. May end the program.
void PressAnyKey();

// Shows the file name (its "G" twin in graphics mode when that exists) page
// by page, 1024 bytes read at a time; a first byte "{" runs it without
// prompts, "@" pauses with press-any-key. Ctrl-K or Ctrl-X between lines ends
// it. A file that cannot be opened shows nothing. May end the program.
void ShowFile(const std::string& name);

// Counts a line written with no paging check of its own (a chat's wrapped word).
void PagingCountLine();

// Counts a line as the paging check does, the count starting again at a page
// boundary, but looks at no key and never pauses: a chat's Enter, whose
// waiting keys are the chat's next characters.
void PagingCountLineQuietly();

// Returns true while a page boundary may pause: during a file display, outside a chat.
bool PagingMoreEnabled();

// Lets page boundaries pause or not; a chat turns them off, then back as it found them.
void PagingEnableMore(bool enabled);

// Returns true while output runs on without pauses (the answer C, or a page length of 0).
bool PagingNonStop();

// Returns the lines written since the last page boundary.
int PagingLineCount();

// Returns the pause that a file display's page boundary shows.
PausePrompt PagingPausePrompt();

// Starts the call's paging: the line count afresh, the paging check after every line break.
void PagingStartCall();

// Puts paging back as the program starts it.
void PagingReset();
