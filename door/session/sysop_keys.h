#pragma once
// The sysop's keys at the local keyboard during a call: one row per key and
// what it does, looked up by the key poll. The status views, the time keys,
// F8 and Ctrl-F10 are built in; the chat and the shell set their keys here at
// the start of a call, so the poll reaches them without knowing them.

// The key poll returns this when the sysop changed the status lines.
constexpr int kStatusChanged = -2;

// Acts on one of the sysop's keys; returns what the key poll gives for it (0: nothing for the caller's answer).
using SysopKeyAction = int (*)();

// Makes key (the keyboard's code: kKeyF5, ...) run action when the sysop
// presses it; nullptr makes it an ordinary key again.
void SysopKeySet(int key, SysopKeyAction action);

// Returns what key does, nullptr when key is not one of the sysop's.
SysopKeyAction SysopKeyActionOf(int key);

// Puts the keys back as the program starts them: only the built-in ones.
void SysopKeysReset();
