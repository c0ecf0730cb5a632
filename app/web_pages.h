#pragma once
// The HTML around the web output: a conference's page (its graphics NEWS
// file as rows of a <pre>), the index of the conferences and the one
// stylesheet. No script: the pages forbid it themselves. Names come in code
// page 437 and go out as escaped UTF-8.
#include <optional>
#include <string>
#include <vector>

#include "app/feed_date.h"

// The line that marks a file in the web folder as the nightly run's own; it
// stands near the top of each, and only files with it are ever removed.
inline constexpr const char* kWebFileMark = "<!-- Noticor: written by the nightly run, replaced or removed by it -->";

// The stylesheet's name in the web folder; the index's is "index.html".
inline constexpr const char* kStyleSheetName = "noticor.css";
inline constexpr const char* kIndexName = "index.html";

// A published conference as its page and the index show it.
struct WebConference {
  std::string name;                // trimmed
  std::string slug;                // the base name of its page and feed
  int entries = 0;                 // the entries in its feed
  std::optional<FeedDate> newest;  // the newest entry's date; none without entries
};

// Returns the page's head and heading, up to the rows of its screen.
std::string ConferencePageStart(const std::string& board, const WebConference& conference);

// Returns what closes the page; a screen with no rows says so.
std::string ConferencePageEnd(bool screenEmpty);

// Returns the index's row of a conference: one line, starting "<tr id=\"c-" + slug + "\">".
std::string IndexRow(const WebConference& conference);

// Returns the index page around rows (lines from IndexRow), in the order given; feeds lists the conferences whose feeds
// the head names.
std::string IndexPage(const std::string& board, const std::vector<WebConference>& feeds,
                      const std::vector<std::string>& rows);

// Returns the stylesheet: the 16 DOS colours, blink, the screen's font and size.
std::string StyleSheet();
