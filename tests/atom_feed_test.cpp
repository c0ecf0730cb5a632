/*
 * Checks the text that the feed and page builders return, against literals written out here. Dates
 * come first, since the feed's stamps are made from them; then one whole feed is compared byte for
 * byte; last come the pages and index rows, mostly by searching for the fragments that carry
 * names, links and counts. The inputs hold markup characters and code page 437 bytes on purpose,
 * so a lost or doubled escape changes the result. No test reads or writes a file.
 */
#include "app/atom_feed.h"

#include <gtest/gtest.h>

#include "app/web_pages.h"

TEST(AtomFeedTest, DatesCarryTheLocalOffset) {
  // The fourth number of a FeedDate is the offset from UTC in minutes, negative to the west: -330
  // is 5 hours 30 minutes behind and gives -05:30. The time is midnight at that offset, and an
  // offset of 0 is written +00:00, not Z.
  const struct {
    FeedDate date;
    const char* text;
  } cases[] = {
      {{2025, 3, 15, 0}, "2025-03-15T00:00:00+00:00"},
      {{1994, 12, 1, 120}, "1994-12-01T00:00:00+02:00"},
      {{2026, 1, 9, -330}, "2026-01-09T00:00:00-05:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(FeedDateText(c.date), c.text);
}

// The whole feed, byte for byte: names escaped as text, the body escaped once
// for HTML and once more for the XML around it, newest entry first as given.
TEST(AtomFeedTest, AFeedByteForByte) {
  const FeedHead head{"News & <Views>",
                      "The \"Board\"",
                      "urn:uuid:feed",
                      "https://bbs.example.org/n/news.atom",
                      "https://bbs.example.org/n/news.html",
                      {2025, 3, 15, 60}};
  // The first body has an empty middle line, which must stay as a blank row, and the second entry
  // has no body lines at all, which must still give a pre element. "Caf\x82" shows that titles are
  // converted from code page 437 too.
  const std::vector<FeedEntry> entries = {
      {"urn:uuid:two", "</title><script>", {2025, 3, 15, 60}, {"\xda\xc4\xbf <b>&amp;", "", "\x1b[31m'x'"}},
      {"urn:uuid:one", "Caf\x82", {2025, 3, 1, 60}, {}},
  };
  // A title is escaped once and a body twice: the body's "<b>" is "&lt;b&gt;" as HTML and
  // "&amp;lt;b&amp;gt;" in the XML, and the "&amp;" it already holds ends as "&amp;amp;amp;". The
  // ESC byte becomes an arrow glyph, as XML 1.0 allows no such control character.
  EXPECT_EQ(AtomFeed(head, entries),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + std::string(kWebFileMark) +
                "\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
                "  <title>News &amp; &lt;Views&gt;</title>\n"
                "  <id>urn:uuid:feed</id>\n"
                "  <link rel=\"self\" type=\"application/atom+xml\" href=\"https://bbs.example.org/n/news.atom\"/>\n"
                "  <link rel=\"alternate\" type=\"text/html\" href=\"https://bbs.example.org/n/news.html\"/>\n"
                "  <updated>2025-03-15T00:00:00+01:00</updated>\n"
                "  <author><name>The &quot;Board&quot;</name></author>\n"
                "  <generator version=\"3.20\">Noticor</generator>\n"
                "  <entry>\n"
                "    <id>urn:uuid:two</id>\n"
                "    <title>&lt;/title&gt;&lt;script&gt;</title>\n"
                "    <link rel=\"alternate\" type=\"text/html\" href=\"https://bbs.example.org/n/news.html\"/>\n"
                "    <published>2025-03-15T00:00:00+01:00</published>\n"
                "    <updated>2025-03-15T00:00:00+01:00</updated>\n"
                "    <content type=\"html\">&lt;pre&gt;\n┌─┐ &amp;lt;b&amp;gt;&amp;amp;amp;\n\n←[31m&amp;#39;x&amp;#39;"
                "&lt;/pre&gt;</content>\n"
                "  </entry>\n"
                "  <entry>\n"
                "    <id>urn:uuid:one</id>\n"
                "    <title>Café</title>\n"
                "    <link rel=\"alternate\" type=\"text/html\" href=\"https://bbs.example.org/n/news.html\"/>\n"
                "    <published>2025-03-01T00:00:00+01:00</published>\n"
                "    <updated>2025-03-01T00:00:00+01:00</updated>\n"
                "    <content type=\"html\">&lt;pre&gt;\n&lt;/pre&gt;</content>\n"
                "  </entry>\n"
                "</feed>\n");
}

// The page and index around the rows, byte for byte where the texts and links stand.
TEST(AtomFeedTest, PagesNameTheirFeedsAndEscapeTheirNames) {
  const WebConference conference{"<Sysop's> \"Corner\"", "sysop-s-corner", 2, FeedDate{2025, 3, 15, 0}};
  const std::string start = ConferencePageStart("Board & Co", conference);
  EXPECT_NE(start.find("<title>&lt;Sysop&#39;s&gt; &quot;Corner&quot; – Board &amp; Co</title>"), std::string::npos);
  EXPECT_NE(start.find("<link rel=\"alternate\" type=\"application/atom+xml\" title=\"&lt;Sysop&#39;s&gt; "
                       "&quot;Corner&quot;\" href=\"sysop-s-corner.atom\">"),
            std::string::npos);
  EXPECT_NE(start.find("2 entries, newest <time datetime=\"2025-03-15\">2025-03-15</time>"), std::string::npos);
  // An HTML parser drops one line feed right after the pre tag, so this one keeps a blank first
  // row of the news from being lost.
  EXPECT_TRUE(start.ends_with("<pre class=\"screen\">\n"));
  EXPECT_EQ(ConferencePageEnd(true),
            "</pre>\n<p>There is no news in this conference.</p>\n</main>\n</body>\n</html>\n");
  // The slug names both linked files and, after "c-", the row's id; only the display name needs
  // escaping here.
  EXPECT_EQ(IndexRow(conference),
            "<tr id=\"c-sysop-s-corner\"><td><a href=\"sysop-s-corner.html\">&lt;Sysop&#39;s&gt; &quot;Corner&quot;"
            "</a></td><td>2</td><td><time datetime=\"2025-03-15\">2025-03-15</time></td><td><a "
            "href=\"sysop-s-corner.atom\">Atom</a></td></tr>");
  // A conference without entries has no newest date, so its index cell shows a dash in place of a
  // time element. An empty board name makes the title end in "News".
  const WebConference empty{"Quiet", "quiet", 0, std::nullopt};
  EXPECT_NE(ConferencePageStart("", empty).find("<title>Quiet – News</title>"), std::string::npos);
  EXPECT_NE(ConferencePageStart("", empty).find(" · No entries</p>"), std::string::npos);
  EXPECT_NE(IndexRow(empty).find("<td>0</td><td>–</td>"), std::string::npos);
  EXPECT_NE(IndexPage("B", {}, {}).find("<p>No conference is published.</p>"), std::string::npos);
  // The rows are passed in as finished HTML, so the index must insert them as they are; escaping
  // them again would show their tags as text.
  const std::string index = IndexPage("B", {conference}, {IndexRow(conference)});
  EXPECT_NE(index.find("<tbody>\n" + IndexRow(conference) + "\n</tbody>"), std::string::npos);
}
