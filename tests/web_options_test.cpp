/*
 * Exercises TakeWebOptions, which edits an argument list in place, fills a WebOptions and returns
 * a message that is empty on success. The first test compares the message, the remaining arguments
 * and both fields for accepted, ignored and refused command lines. The second keeps the folder
 * valid and varies the address, so a refusal there can only come from the address.
 */
#include "app/web_options.h"

#include <gtest/gtest.h>

// The web options belong to the nightly run; they come out of its arguments,
// so that the configuration name is what remains.
TEST(WebOptionsTest, TheNightlyRunTakesItsWebOptions) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    // What must remain in the list, in its order. When a problem is expected this equals the
    // input, because a refused call removes nothing, not even the valid half of a pair.
    std::vector<std::string> left;
    std::string folder, address, problem;
  } cases[] = {
      {"none", {"/DAILY:news.cfg"}, {"/DAILY:news.cfg"}, "", "", ""},
      {"two words each",
       {"/DAILY:news.cfg", "--web", "/var/www/news", "--web-url", "https://bbs.example.org/news/"},
       {"/DAILY:news.cfg"},
       "/var/www/news",
       "https://bbs.example.org/news/",
       ""},
      {"with =, before the name, the slash added",
       {"/daily:", "--web-url=HTTP://bbs.example.org", "--web=web", "news.cfg"},
       {"/daily:", "news.cfg"},
       "web",
       "HTTP://bbs.example.org/",
       ""},
      {"an interactive run keeps them as its name", {"news.cfg", "--web", "x"}, {"news.cfg", "--web", "x"}, "", "", ""},
      {"the folder alone",
       {"/DAILY:n.cfg", "--web", "web"},
       {"/DAILY:n.cfg", "--web", "web"},
       "",
       "",
       "--web needs --web-url with the site's address, such as https://bbs.example.org/news/"},
      {"the address alone",
       {"/DAILY:n.cfg", "--web-url", "https://a.org/"},
       {"/DAILY:n.cfg", "--web-url", "https://a.org/"},
       "",
       "",
       "--web-url goes with --web and the folder to write the pages into"},
      {"no value",
       {"/DAILY:n.cfg", "--web-url", "https://a.org/", "--web"},
       {"/DAILY:n.cfg", "--web-url", "https://a.org/", "--web"},
       "",
       "",
       "--web needs a value"},
      {"an option for a value",
       {"/DAILY:n.cfg", "--web", "--web-url", "https://a.org/"},
       {"/DAILY:n.cfg", "--web", "--web-url", "https://a.org/"},
       "",
       "",
       "--web needs a value"},
      {"an empty folder",
       {"/DAILY:n.cfg", "--web=", "--web-url=https://a.org/"},
       {"/DAILY:n.cfg", "--web=", "--web-url=https://a.org/"},
       "",
       "",
       "--web needs the folder to write the pages into"},
  };
  for (const auto& c : cases) {
    // The table is const and the call erases what it takes, so each case works on its own copy.
    std::vector<std::string> arguments = c.arguments;
    // Filled beforehand so that the cases expecting empty fields prove that the call clears old
    // values, both on a problem and when no web option applies.
    WebOptions options{"old", "old"};
    EXPECT_EQ(TakeWebOptions(arguments, options), c.problem) << c.what;
    EXPECT_EQ(arguments, c.left) << c.what;
    EXPECT_EQ(options.folder, c.folder) << c.what;
    EXPECT_EQ(options.address, c.address) << c.what;
  }
}

// The address stands in every link of every page and feed: only a plain absolute one is taken.
TEST(WebOptionsTest, OnlyAPlainAbsoluteAddressIsTaken) {
  // Each address breaks one rule: no scheme, a wrong scheme, an empty host, or a forbidden
  // character; the last ends in three bytes outside ASCII.
  for (const char* address :
       {"bbs.example.org/news", "ftp://bbs.example.org/", "https://", "https:///news", "https://bbs.example.org/a b",
        "https://bbs.example.org/\"onload=x", "https://x.org/<s>", "https://x.org/?q=1", "https://x.org/#top",
        "javascript:alert(1)", "https://x.org/\xe2\x82\xac"}) {
    std::vector<std::string> arguments = {"/DAILY:n.cfg", "--web", "web", "--web-url", address};
    WebOptions options;
    EXPECT_EQ(
        TakeWebOptions(arguments, options),
        std::string("--web-url needs an http:// or https:// address without blanks, quotes, query or fragment: ") +
            address);
    // The folder "web" was acceptable by itself, yet it must stay empty too: both values are taken
    // or neither.
    EXPECT_TRUE(options.folder.empty() && options.address.empty()) << address;
  }
}
