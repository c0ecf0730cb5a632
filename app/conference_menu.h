#pragma once
// Choosing the conference: the numbered list, the choice, the conference
// password with its three failures a call, and the entry count.
#include <string>

// Returns the conference list's row for conference number (without its line
// end): the number so that names start in column 7, the name trimmed and in
// capitals, " <Password>" when it has one.
std::string ConferenceRow(int number, bool graphics);

// Returns the conference menu's prompt with minutesLeft.
std::string ConferencePrompt(int minutesLeft, bool graphics);

// Returns true when reply, trimmed and in capitals, equals password exactly as stored.
bool PasswordMatches(const std::string& reply, const std::string& password);

// Reads a password of at most 16 characters, showing "." for each one typed
// and never the characters themselves; backspace erases; Enter ends it. No
// idle limit (the time check still runs). May end the program.
std::string ReadMaskedPassword();

// Shows the list until a conference is chosen (its password given where it
// has one); sets the current conference and its entry count. "Q" and the
// third wrong password of the call take the door exit.
void ChooseConference();

// Returns the wrong conference passwords given in this call, in any conference.
int PasswordFailuresThisCall();

// Puts the menu back as a call starts it: no wrong password given.
void ResetConferenceMenu();

// The interactive run's two menus: a conference, then its command menu, until the door exit. Never returns.
[[noreturn]] void RunMenus();
