#pragma once
// The seven screen colours of the door and the application, sent only in
// graphics mode, each just before the text it colours.
#include <string_view>

constexpr std::string_view kYellow = "\x1b[0;1;33m";
constexpr std::string_view kRed = "\x1b[0;1;31m";
constexpr std::string_view kGreen = "\x1b[0;1;32m";
constexpr std::string_view kBlue = "\x1b[0;1;34m";
constexpr std::string_view kMagenta = "\x1b[0;1;35m";
constexpr std::string_view kCyan = "\x1b[0;1;36m";
constexpr std::string_view kWhite = "\x1b[0;1;37m";
