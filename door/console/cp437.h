#pragma once
// Code page 437 as the sysop's terminal shows it: every byte as its glyph in UTF-8.
#include <string>

// Returns the UTF-8 text of the glyph of byte (a blank for 0 and 32; "?" when the system cannot convert it).
const std::string& Cp437Glyph(unsigned char byte);
