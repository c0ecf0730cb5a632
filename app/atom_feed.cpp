#include "app/atom_feed.h"

#include <cstdio>
#include <cstdlib>

#include "app/ansi_html.h"
#include "app/configuration.h"
#include "app/web_pages.h"

std::string FeedDateText(const FeedDate& date) {
  const int offset = std::abs(date.offsetMinutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00%c%02d:%02d", date.year, date.month, date.day,
                date.offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::string AtomFeedStart(const FeedHead& head) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + std::string(kWebFileMark) +
         "\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
         "  <title>" + HtmlText(head.title) + "</title>\n"
         "  <id>" + MarkupEscaped(head.id) + "</id>\n"
         "  <link rel=\"self\" type=\"application/atom+xml\" href=\"" + MarkupEscaped(head.selfAddress) + "\"/>\n"
         "  <link rel=\"alternate\" type=\"text/html\" href=\"" + MarkupEscaped(head.pageAddress) + "\"/>\n"
         "  <updated>" + FeedDateText(head.updated) + "</updated>\n"
         "  <author><name>" + HtmlText(head.author) + "</name></author>\n"
         "  <generator version=\"" + versionText + "\">Noticor</generator>\n";
}

std::string AtomFeedEntry(const FeedEntry& entry, const std::string& pageAddress) {
  std::string text;
  for (size_t i = 0; i < entry.lines.size(); ++i) text += (i > 0 ? "\n" : "") + HtmlText(entry.lines[i]);
  const std::string date = FeedDateText(entry.posted);
  // The body is HTML, escaped once more to stand in the XML; the line feed after <pre> is the parser's, so a blank first line stays.
  return "  <entry>\n"
         "    <id>" + MarkupEscaped(entry.id) + "</id>\n"
         "    <title>" + HtmlText(entry.title) + "</title>\n"
         "    <link rel=\"alternate\" type=\"text/html\" href=\"" + MarkupEscaped(pageAddress) + "\"/>\n"
         "    <published>" + date + "</published>\n"
         "    <updated>" + date + "</updated>\n"
         "    <content type=\"html\">" + MarkupEscaped("<pre>\n" + text + "</pre>") + "</content>\n"
         "  </entry>\n";
}

std::string AtomFeedEnd() { return "</feed>\n"; }

std::string AtomFeed(const FeedHead& head, const std::vector<FeedEntry>& entries) {
  std::string feed = AtomFeedStart(head);
  for (const FeedEntry& entry : entries) feed += AtomFeedEntry(entry, head.pageAddress);
  return feed + AtomFeedEnd();
}
