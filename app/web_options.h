#pragma once
// The nightly run's web output as the command line asks for it: the folder
// to write the pages and feeds into and the site's address for their links.
#include <string>
#include <vector>

struct WebOptions {
  std::string folder;   // empty: no web output
  std::string address;  // http:// or https://, ending in "/"
};

// Takes "--web FOLDER" and "--web-url ADDRESS" (or "--web=FOLDER",
// "--web-url=ADDRESS") out of the arguments of a nightly run into options;
// the arguments of any other run stay as they are. Returns what is wrong with
// them, empty when they are fine or absent: both are needed together, the
// address must be an absolute http or https address without blanks, quotes,
// a query or a fragment. A "/" is added to an address that lacks it.
std::string TakeWebOptions(std::vector<std::string>& arguments, WebOptions& options);
