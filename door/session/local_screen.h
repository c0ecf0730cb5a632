#pragma once
// The sysop's copy of the conversation: what the local console shows in lines
// 1-23, below the status lines, whatever reaches the caller.
#include <string_view>

#include "door/console/screen.h"

// Writes text to the local console inside lines 1-23 (nothing with no local
// console at all); returns the cursor's final position, which becomes the local cursor.
CursorPosition LocalWrite(std::string_view text);

// Blanks lines 1-23 in the current colour, as the caller's terminal clears, and puts the cursor at the top left.
void ClearConversationArea();
