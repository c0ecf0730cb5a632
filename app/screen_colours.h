#pragma once
// The screen colours, and text coloured with them in graphics mode only.
#include <string>
#include <string_view>

#include "door/session/screen_colours.h"

// Returns colour followed by text in graphics mode, text alone in plain mode.
inline std::string Coloured(bool graphics, std::string_view colour, std::string_view text) {
  std::string out = graphics ? std::string(colour) : std::string();
  out += text;
  return out;
}
