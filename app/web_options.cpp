#include "app/web_options.h"

#include <cstring>

#include "app/configuration.h"

namespace {

// The options, each with its value.
struct WebOption {
  const char* name;
  std::string WebOptions::*value;
};
constexpr WebOption kWebOptions[] = {{"--web", &WebOptions::folder}, {"--web-url", &WebOptions::address}};

// Returns true when address can stand as the base of every link: an http or
// https address with a host, printable ASCII that needs no quoting, no query or fragment.
bool UsableAddress(const std::string& address) {
  const std::string lower = LowerCase(address);
  size_t hostAt = 0;
  for (const char* scheme : {"http://", "https://"})
    if (lower.starts_with(scheme)) hostAt = std::strlen(scheme);
  if (hostAt == 0 || hostAt >= address.size() || address[hostAt] == '/') return false;
  for (const char byte : address)
    if (const auto c = static_cast<unsigned char>(byte);
        c <= ' ' || c >= 0x7F || std::strchr("\"'<>\\^`{|}?#", c) != nullptr)
      return false;
  return true;
}

}  // namespace

std::string TakeWebOptions(std::vector<std::string>& arguments, WebOptions& options) {
  options = {};
  // A run with options that are wrong gets none, so that it cannot write somewhere unmeant.
  auto refuse = [&](const std::string& problem) {
    options = {};
    return problem;
  };
  std::string tail;
  for (const std::string& word : arguments) tail += word + " ";
  const size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos || UpperCase(tail.substr(start, 7)) != "/DAILY:") return {};
  bool given[2] = {false, false};
  std::vector<std::string> kept;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    bool taken = false;
    for (size_t o = 0; o < std::size(kWebOptions) && !taken && i > 0; ++o) {
      const std::string name = kWebOptions[o].name;
      if (word == name) {
        if (i + 1 == arguments.size() || arguments[i + 1].starts_with("--web")) return refuse(name + " needs a value");
        options.*kWebOptions[o].value = arguments[++i];
      } else if (word.starts_with(name + "=")) {
        options.*kWebOptions[o].value = word.substr(name.size() + 1);
      } else {
        continue;
      }
      given[o] = taken = true;
    }
    if (!taken) kept.push_back(word);
  }
  if (!given[0] && !given[1]) return {};
  if (!given[0]) return refuse("--web-url goes with --web and the folder to write the pages into");
  if (options.folder.empty()) return refuse("--web needs the folder to write the pages into");
  if (!given[1]) return refuse("--web needs --web-url with the site's address, such as https://bbs.example.org/news/");
  if (!UsableAddress(options.address))
    return refuse("--web-url needs an http:// or https:// address without blanks, quotes, query or fragment: " +
                  options.address);
  if (!options.address.ends_with("/")) options.address += "/";
  arguments = std::move(kept);
  return {};
}
