/*
 * Builds the static HTML pages and the stylesheet of the web output as strings; nothing here
 * touches a disk. A conference page is made in two halves, ConferencePageStart and
 * ConferencePageEnd, and the caller puts the screen's markup between them. The index is put
 * together from rows made beforehand by IndexRow, which IndexPage wraps in a table. Both kinds of
 * page begin with PageTop, so they share one head, one content policy and one stylesheet link.
 * Names pass through HtmlText on their way in, while slugs go into links and ids as they stand and
 * so must already suit both.
 */
#include "app/web_pages.h"

#include <cstdio>

#include "app/ansi_html.h"
#include "app/version.h"

namespace {

// What a board without a name is called on its pages.
constexpr const char* kNamelessBoard = "News";

// No script, no frames, no plug-ins and nothing from elsewhere: only the stylesheet beside the page.
constexpr const char* kPageHead =
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'self'\">\n";

// The result is already escaped, so callers must not pass it through HtmlText again.
std::string BoardText(const std::string& board) { return board.empty() ? kNamelessBoard : HtmlText(board); }

// Zero-padded to the form that a datetime attribute takes: year 2024, month 3, day 5 gives
// "2024-03-05", ten characters and the terminator in a buffer of 16.
std::string DateText(const FeedDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// Returns the start of a page up to its <body>.
std::string PageTop(const std::string& title, const std::string& feedLinks) {
  // Both title and feedLinks go in unchanged, so they must arrive as finished markup. The body
  // stays open for the caller to close.
  return "<!DOCTYPE html>\n" + std::string(kWebFileMark) + "\n<html lang=\"en\">\n<head>\n" + kPageHead +
         "<meta name=\"generator\" content=\"Noticor " + std::string(kNoticorVersion) + "\">\n<title>" + title +
         "</title>\n<link rel=\"stylesheet\" href=\"" + kStyleSheetName + "\">\n" + feedLinks + "</head>\n<body>\n";
}

std::string FeedLink(const WebConference& conference) {
  return "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"" + HtmlText(conference.name) + "\" href=\"" +
         conference.slug + ".atom\">\n";
}

// Zero entries return before newest is looked at; one entry gives "1 entry", two give "2 entries".
// The date follows only when there is one.
std::string CountText(const WebConference& conference) {
  if (conference.entries == 0) return "No entries";
  std::string text = std::to_string(conference.entries) + (conference.entries == 1 ? " entry" : " entries");
  if (conference.newest)
    text +=
        ", newest <time datetime=\"" + DateText(*conference.newest) + "\">" + DateText(*conference.newest) + "</time>";
  return text;
}

}  // namespace

// Leaves main and pre open: the screen's markup must come next, then ConferencePageEnd.
std::string ConferencePageStart(const std::string& board, const WebConference& conference) {
  const std::string name = HtmlText(conference.name);
  // The line feed after <pre> is the parser's, so a blank first row stays.
  return PageTop(name + " \xE2\x80\x93 " + BoardText(board), FeedLink(conference)) + "<header>\n<h1>" + name +
         "</h1>\n<p><a href=\"" + kIndexName + "\">All conferences</a> \xC2\xB7 <a href=\"" + conference.slug +
         ".atom\">Atom feed</a> \xC2\xB7 " + CountText(conference) +
         "</p>\n</header>\n<main>\n<pre class=\"screen\">\n";
}

// The pre is closed even for an empty screen, so the notice stands below it as an ordinary
// paragraph.
std::string ConferencePageEnd(bool screenEmpty) {
  return std::string("</pre>\n") + (screenEmpty ? "<p>There is no news in this conference.</p>\n" : "") +
         "</main>\n</body>\n</html>\n";
}

// The four cells must match the four headings in IndexPage. A conference without a newest date
// shows a dash, and the id lets a link lead straight to its row.
std::string IndexRow(const WebConference& conference) {
  std::string newest = conference.newest ? "<time datetime=\"" + DateText(*conference.newest) + "\">" +
                                               DateText(*conference.newest) + "</time>"
                                         : "\xE2\x80\x93";
  return "<tr id=\"c-" + conference.slug + "\"><td><a href=\"" + conference.slug + ".html\">" +
         HtmlText(conference.name) + "</a></td><td>" + std::to_string(conference.entries) + "</td><td>" + newest +
         "</td><td><a href=\"" + conference.slug + ".atom\">Atom</a></td></tr>";
}

// The feeds fill only the head's feed links; the table comes from rows alone, and the two lists
// are not compared.
std::string IndexPage(const std::string& board, const std::vector<WebConference>& feeds,
                      const std::vector<std::string>& rows) {
  std::string feedLinks;
  for (const WebConference& conference : feeds) feedLinks += FeedLink(conference);
  std::string page = PageTop(BoardText(board) + " \xE2\x80\x93 News", feedLinks) + "<header>\n<h1>" + BoardText(board) +
                     "</h1>\n<p>News by conference</p>\n</header>\n<main>\n";
  // Without rows the page ends here with a notice, and the head still carries the links of any
  // feeds.
  if (rows.empty()) return page + "<p>No conference is published.</p>\n</main>\n</body>\n</html>\n";
  page += "<table>\n<thead><tr><th>Conference</th><th>Entries</th><th>Newest</th><th>Feed</th></tr></thead>\n<tbody>\n";
  for (const std::string& row : rows) page += row + "\n";
  return page + "</tbody>\n</table>\n</main>\n</body>\n</html>\n";
}

// The pages' policy allows no inline styles, so each screen colour has to be a class in this
// sheet.
std::string StyleSheet() {
  // The VGA palette in DOS order: dark colours 0-7, bright 8-15.
  static const char* const kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                           "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                           "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
  // The 48.5 is the width of 80 columns in em, about 0.606 em each, and the 2rem is the body's
  // padding on both sides. With a 16px rem, a 600px window gives 568 / 48.5, about 11.7px; a 360px
  // one gives 6.8px, raised to 10px, so the screen scrolls.
  std::string sheet =
      "/* Noticor: written by the nightly run, replaced by it */\n"
      ":root { color-scheme: dark; }\n"
      "body { margin: 0; padding: 1rem; background: #000; color: #aaa; font-family: system-ui, sans-serif; }\n"
      "a { color: #5ff; }\n"
      "h1 { color: #ff5; font-size: 1.4rem; margin: 0 0 .5rem; }\n"
      "table { border-collapse: collapse; }\n"
      "th, td { padding: .2rem .8rem; text-align: left; border-bottom: 1px solid #555; }\n"
      // 80 columns of a box-drawing font fill a phone's width down to 10px, then scroll sideways.
      ".screen { margin: 0; padding: .5em 0; overflow-x: auto; white-space: pre; line-height: 1.15;\n"
      "  font-family: \"DejaVu Sans Mono\", \"Cascadia Mono\", Consolas, Menlo, \"Liberation Mono\",\n"
      "    \"Noto Sans Mono\", \"Courier New\", monospace;\n"
      "  font-size: clamp(10px, calc((100vw - 2rem) / 48.5), 18px); font-variant-ligatures: none;\n"
      "  background: #000; color: #aaa; }\n";
  // The number is the DOS index, not the ANSI one: .f4 is red and .f1 blue. Text has sixteen
  // colours, backgrounds only the eight dark ones.
  for (int n = 0; n < 16; ++n) sheet += ".f" + std::to_string(n) + " { color: " + kPalette[n] + "; }\n";
  for (int n = 0; n < 8; ++n) sheet += ".b" + std::to_string(n) + " { background: " + kPalette[n] + "; }\n";
  // The reduced-motion rule must stay after .blink: both weigh the same, so the later one wins.
  return sheet +
         ".blink { animation: noticor-blink 1s steps(1, end) infinite; }\n"
         "@keyframes noticor-blink { 50% { color: transparent; } }\n"
         "@media (prefers-reduced-motion: reduce) { .blink { animation: none; } }\n";
}
