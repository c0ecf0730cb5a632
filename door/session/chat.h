#pragma once
// The chat between the sysop and the caller: both sides type freely, each
// character echoed to both screens with lines wrapped at word boundaries.
// The caller's minutes spent chatting are given back.
#include <string>

// Characters a chat line holds before the next one starts a new line.
constexpr int kChatWidth = 76;

// Runs a chat until the sysop (or the caller, alone on the line) types ESC or
// Ctrl-X; the time and idle checks rest meanwhile. May end the program (F8, lost carrier).
void Chat();

// Echoes one chat character (8 or 127 backspace, 13 Enter, 32-255) to both
// screens, wrapping the word being typed to a new line when the line is full.
void ChatChar(int key);

// Moves the word being typed, the character that overflowed the line
// included, from the full line to the start of a new one.
void WrapWord();

// Returns the characters counted on the current chat line.
int ChatColumn();

// Returns the word buffer of the chat line: blank-filled during a chat, empty outside one.
const std::string& ChatWordBuffer();

// Readies the chat for a call: the sysop's F10 opens one (and does nothing during one).
void ChatStartCall();

// Puts the chat's line back as the program starts it.
void ChatReset();
