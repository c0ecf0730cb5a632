/*
 * Builds the feed as text in three pieces, head, entries and end, which make well-formed XML only
 * when joined in that order. AtomFeed joins them for a whole feed, and both ways of getting an
 * entry run through AppendAtomFeedEntry. Titles, author and body lines are converted from code
 * page 437, while ids and addresses are only escaped and so must already be UTF-8.
 */
#include "app/atom_feed.h"

#include <cstdio>
#include <cstdlib>

#include "app/ansi_html.h"
#include "app/version.h"
#include "app/web_pages.h"

std::string FeedDateText(const FeedDate& date) {
  // The sign is taken from the signed offset and the digits from its absolute value: -30 gives
  // -00:30, though its hour part is zero.
  const int offset = std::abs(date.offsetMinutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00%c%02d:%02d", date.year, date.month, date.day,
                date.offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::string AtomFeedStart(const FeedHead& head) {
  // An XML declaration is valid only at the very start, so the mark follows it.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + std::string(kWebFileMark) +
         "\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
         "  <title>" +
         HtmlText(head.title) +
         "</title>\n"
         "  <id>" +
         MarkupEscaped(head.id) +
         "</id>\n"
         "  <link rel=\"self\" type=\"application/atom+xml\" href=\"" +
         MarkupEscaped(head.selfAddress) +
         "\"/>\n"
         "  <link rel=\"alternate\" type=\"text/html\" href=\"" +
         MarkupEscaped(head.pageAddress) +
         "\"/>\n"
         "  <updated>" +
         FeedDateText(head.updated) +
         "</updated>\n"
         "  <author><name>" +
         HtmlText(head.author) +
         "</name></author>\n"
         "  <generator version=\"" +
         std::string(kNoticorVersion) + "\">Noticor</generator>\n";
}

void AppendAtomFeedEntry(std::string& out, const FeedEntry& entry, const std::string& pageAddress) {
  // The posting date is the only one an entry carries, so it fills both elements.
  const std::string date = FeedDateText(entry.posted);
  out += "  <entry>\n    <id>";
  out += MarkupEscaped(entry.id);
  out += "</id>\n    <title>";
  out += HtmlText(entry.title);
  out += "</title>\n    <link rel=\"alternate\" type=\"text/html\" href=\"";
  out += MarkupEscaped(pageAddress);
  out += "\"/>\n    <published>";
  out += date;
  out += "</published>\n    <updated>";
  out += date;
  // The body is HTML, escaped once more to stand in the XML; the line feed
  // after <pre> is the HTML parser's, so a blank first line stays.
  out += "</updated>\n    <content type=\"html\">&lt;pre&gt;\n";
  for (size_t i = 0; i < entry.lines.size(); ++i) {
    if (i > 0) out += '\n';
    // A < in a line goes out as &amp;lt; which the XML parser turns into &lt; and the HTML parser
    // into <.
    AppendHtmlTextInXml(out, entry.lines[i]);
  }
  out += "&lt;/pre&gt;</content>\n  </entry>\n";
}

std::string AtomFeedEntry(const FeedEntry& entry, const std::string& pageAddress) {
  std::string out;
  AppendAtomFeedEntry(out, entry, pageAddress);
  return out;
}

std::string AtomFeedEnd() { return "</feed>\n"; }

std::string AtomFeed(const FeedHead& head, const std::vector<FeedEntry>& entries) {
  std::string feed = AtomFeedStart(head);
  for (const FeedEntry& entry : entries) AppendAtomFeedEntry(feed, entry, head.pageAddress);
  return feed + AtomFeedEnd();
}
