#pragma once
// The fixed screens: the title screen, the command summary box, the help box
// and the info screen. Each text is built by a pure function of the mode
// (graphics or plain); the Show functions print it line by line.
#include <string>
#include <vector>

// Returns text preceded by (80 - its length) / 2 blanks, a half rounded to the even neighbour.
std::string CentredIn80(const std::string& text);

// Returns the three logo rows of the title screen, 50 columns each.
const std::vector<std::string>& LogoRows();

// Returns the lines of the title screen's box, each printed as a line.
std::vector<std::string> TitleScreenLines(bool graphics);

// Returns the four lines of the command summary box.
std::vector<std::string> CommandSummaryLines(bool graphics);

// Returns the eleven lines of the help box.
std::vector<std::string> HelpBoxLines(bool graphics);

// Prints the title screen's box, a newline, the version line in red and a newline.
void ShowTitleScreen();

// Prints a newline and the command summary box.
void ShowCommandSummary();

// Prints the help box.
void ShowHelpBox();

// Clears the screen and prints "Noticor - Version " + the version, centred, in yellow.
void ShowInfoScreen();
