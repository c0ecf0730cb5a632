#pragma once
// The sysop's keys at the local keyboard during a call: one row per key and
// what it does, walked by the key poll.

// The key poll returns this when the sysop changed the status lines.
constexpr int kStatusChanged = -2;

// One of the sysop's keys.
struct SysopKey {
  int key;          // the keyboard's code of the key (kKeyF8, ...)
  int (*action)();  // acts on the key; returns what the key poll gives for it (0: nothing for the caller's answer)
};

// Returns the row of key, nullptr when key is not one of the sysop's.
const SysopKey* FindSysopKey(int key);
