#pragma once
// The main command menu of the chosen conference.
#include <string>

// Returns the menu's two prompt lines: "(" + name + ")" (printed as a line)
// and the command prompt with minutesLeft (ending in the input colour).
std::string CommandMenuTitle(const std::string& conferenceName, bool graphics);
std::string CommandMenuPrompt(int minutesLeft, bool graphics);

// Asks "Create NEWS File Now" and builds the current conference's NEWS files unless the answer is N.
void BuildQuestion();

// Runs commands on the current conference until "Q" (returns, for the
// conference menu) or "QU" (the door exit).
void RunCommandMenu();
