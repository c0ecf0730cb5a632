#pragma once
// What the sysop's local console shows: the conversation in lines 1-23, as
// the caller sees it, and the status lines' text below it.
#include <string_view>

#include "door/console/screen.h"

// Writes text to the local console inside lines 1-23 (nothing with no local
// console at all); returns the cursor's final position, which becomes the local cursor.
CursorPosition LocalWrite(std::string_view text);

// Blanks lines 1-23 in the current colour, as the caller's terminal clears, and puts the cursor at the top left.
void ClearConversationArea();

// Writes text at the local cursor, one glyph a column, keeping each cell's colour (status lines only).
void StatusWrite(std::string_view text);
