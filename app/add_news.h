#pragma once
// Adding news: the style prompt with its picture, the import of a finished
// entry from a plain and an ANSI file, the title and the expiration date;
// the line editor takes the typed entry from there.
#include <string>
#include <vector>

// Returns the style that the configured default stands for: "1" or "2" when
// it reads as a number from 1 to 2 (01 is 1), else "1".
std::string DefaultStyleOf(const std::string& configured);

// Returns the style prompt offering defaultStyle for Enter.
std::string StylePromptText(const std::string& defaultStyle, bool graphics);

// Returns the twelve lines of the style picture (both styles drawn for the title "Description").
std::vector<std::string> StylePictureLines(bool graphics);

// Asks for an expiration date until one is not in the past; returns it ("00-00-00" for none). May end the program.
std::string AskExpirationDate();

// The menu's A command: adds an entry to the current conference, typed or
// imported, or leaves without a trace. May end the program.
void AddNews();
