#pragma once
// Where the output a display still holds may be dropped when the caller ends
// the display (Ctrl-X, Ctrl-K): only where the bytes written before leave the
// caller's terminal between escape sequences, UTF-8 characters and telnet
// commands, and never a telnet reply among the dropped bytes. Pure: the port
// hands in the last bytes it wrote and what it holds.
#include <cstddef>
#include <string>
#include <string_view>

// How the bytes on the line are framed.
struct HeldFraming {
  bool telnet = false;  // 255 doubled in the data, commands among it
  bool utf8 = false;    // the caller's characters are UTF-8
};

// The bytes of the last write a cut looks back over: longer than any escape
// sequence a display sends.
constexpr size_t kHeldCutLookBack = 64;

// Returns what of held to send still: its first bytes up to where the line's
// bytes (written, then held) first stand outside any escape sequence, UTF-8
// character and telnet command, then every telnet command among the rest.
// written is the end of what the line took before (the last kHeldCutLookBack
// bytes or fewer; a sequence begun before it counts as ended). Never fails.
std::string HeldToKeep(std::string_view written, std::string_view held, HeldFraming framing);
