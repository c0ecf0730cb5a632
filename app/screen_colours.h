#pragma once
// The application's seven screen colours, sent only in graphics mode, each
// just before the text it colours.
#include <string>
#include <string_view>

constexpr std::string_view kYellow = "\x1b[0;1;33m";
constexpr std::string_view kRed = "\x1b[0;1;31m";
constexpr std::string_view kGreen = "\x1b[0;1;32m";
constexpr std::string_view kBlue = "\x1b[0;1;34m";
constexpr std::string_view kMagenta = "\x1b[0;1;35m";
constexpr std::string_view kCyan = "\x1b[0;1;36m";
constexpr std::string_view kWhite = "\x1b[0;1;37m";

// Returns colour followed by text in graphics mode, text alone in plain mode.
inline std::string Coloured(bool graphics, std::string_view colour, std::string_view text) {
  std::string out = graphics ? std::string(colour) : std::string();
  out += text;
  return out;
}
