#include "app/web_render.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/name_uuid.h"

namespace {

const std::string kSlug = "general-news";
const std::string kPage = "https://bbs.example.org/news/general-news.html";

// Returns a graphics NEWS file of many screens: colours, cursor moves, CP437
// art, a clear now and then, and sequences that the pieces below cut apart.
std::string ScreenBytes() {
  std::string bytes;
  for (int n = 0; bytes.size() < 600 * 1024; ++n) {
    bytes += "\x1b[0;1;3" + std::to_string(1 + n % 7) + "m\xc9\xcd\xcd\xbb Entry " + std::to_string(n);
    bytes += "\x1b[5C\xb0\xb1\xb2\xdb\x1b[3D\x1b[0;44;36m <b>&amp; \xb3\x1b[0m\r\n";
    if (n % 997 == 0) bytes += "\x1b[2J";
  }
  return bytes;
}

// Returns the feed's entries, a text repeated among them.
std::vector<FeedEntry> Entries() {
  std::vector<FeedEntry> entries;
  for (int n = 0; n < 300; ++n) {
    const int text = n % 100 == 7 ? 7 : n;  // entries 7, 107 and 207 say the same
    entries.push_back({"",
                       "Title " + std::to_string(text),
                       {2025, 3, 1 + n % 28, 60},
                       {"\xda\xc4\xbf line " + std::to_string(text), "", "<script>" + std::to_string(text)}});
  }
  return entries;
}

// Returns the id of an entry whose text is the copy-th of its kind, digested in one piece.
std::string IdOf(const FeedEntry& entry, int copy) {
  std::string name = kSlug + "\n";
  for (const std::string& line : entry.lines) name += line + "\r\n";
  if (copy > 1) name += std::to_string(copy);
  return NameUuidUrn(kWebIdentifierSpace, name);
}

}  // namespace

// On its thread or in the calls, taken as it goes or only at the end, the
// renderer makes what the rows and feed functions make of the same input;
// the input passes through many batches, more than may wait at once.
TEST(WebRenderTest, MakesTheRowsAndEntriesOfTheWholeInput) {
  const std::string screen = ScreenBytes();
  const std::vector<FeedEntry> entries = Entries();
  std::string expectedFeed;
  for (size_t n = 0; n < entries.size(); ++n) {
    FeedEntry entry = entries[n];
    entry.id = IdOf(entry, n % 100 == 7 ? static_cast<int>(n / 100) + 1 : 1);
    AppendAtomFeedEntry(expectedFeed, entry, kPage);
  }
  std::string expectedRows;
  AnsiHtmlWriter writer(expectedRows);
  writer.Write(screen);
  writer.Finish();

  const struct {
    const char* what;
    WebRendering where;
    bool takenAsItGoes;
  } cases[] = {
      {"on its thread, taken as it goes", WebRendering::OnThread, true},
      {"on its thread, taken at the end", WebRendering::OnThread, false},
      {"in the calls", WebRendering::InCall, true},
  };
  for (const auto& c : cases) {
    WebRenderer renderer(kSlug, kPage, c.where);
    std::string rows, feed;
    size_t at = 0, entry = 0;
    // Pieces of uneven length, an entry after every few.
    for (size_t piece = 1; at < screen.size(); piece = piece % 61 + 7) {
      renderer.AddScreenBytes(std::string_view(screen).substr(at, piece));
      at += piece;
      if (at % 5 == 0 && entry < entries.size()) renderer.AddFeedEntry(FeedEntry(entries[entry++]));
      if (c.takenAsItGoes) renderer.TakeDone(rows, feed);
    }
    while (entry < entries.size()) renderer.AddFeedEntry(FeedEntry(entries[entry++]));
    EXPECT_EQ(renderer.Finish(rows, feed), writer.RowsWritten()) << c.what;
    EXPECT_TRUE(rows == expectedRows) << c.what << ": rows differ";
    EXPECT_TRUE(feed == expectedFeed) << c.what << ": feed entries differ";
  }
}

// Nothing added: no rows, no entries, and Finish does not wait for ever.
TEST(WebRenderTest, NothingAddedMakesNothing) {
  for (WebRendering where : {WebRendering::OnThread, WebRendering::InCall}) {
    WebRenderer renderer(kSlug, kPage, where);
    std::string rows = "kept ", feed = "kept ";
    EXPECT_EQ(renderer.Finish(rows, feed), 0);
    EXPECT_EQ(rows, "kept ");
    EXPECT_EQ(feed, "kept ");
  }
}

// A batch that cannot be made (memory runs out) is kept for Finish, which
// still returns once everything added has passed, more than may wait at once;
// nothing made after the failure is handed out.
TEST(WebRenderTest, AFailureToMakeIsKeptForFinish) {
  const std::string screen = ScreenBytes();
  for (WebRendering where : {WebRendering::OnThread, WebRendering::InCall}) {
    TestWebRenderingFails(true);
    WebRenderer renderer(kSlug, kPage, where);
    std::string rows, feed;
    renderer.AddScreenBytes(screen);
    for (const FeedEntry& entry : Entries()) renderer.AddFeedEntry(FeedEntry(entry));
    renderer.TakeDone(rows, feed);
    TestWebRenderingFails(false);
    renderer.AddScreenBytes(screen);
    EXPECT_EQ(renderer.Finish(rows, feed), 0);
    EXPECT_EQ(renderer.Error(), ENOMEM);
    EXPECT_EQ(rows, "");
    EXPECT_EQ(feed, "");
  }
}

// A sink takes what is made, batch after batch in order, and hears once of
// the end: what it gathers is what the renderer hands out without one, and
// nothing is left to take.
TEST(WebRenderTest, ASinkTakesWhatIsMadeInOrder) {
  struct Gathered final : WebMarkupSink {
    std::string rows, feed;
    size_t entries = 0;
    std::vector<long long> ends;
    void Made(std::string& madeRows, std::string& madeFeed, const std::vector<FeedEntry>& made) override {
      EXPECT_TRUE(ends.empty()) << "made after the end";
      rows += madeRows;
      feed += madeFeed;
      entries += made.size();
    }
    void Finished(long long rowsMade) override { ends.push_back(rowsMade); }
  };
  const std::string screen = ScreenBytes();
  const std::vector<FeedEntry> entries = Entries();
  // Feeds the renderer the screen in pieces, an entry after each, and ends its input.
  auto feedAll = [&](WebRenderer& renderer) {
    size_t entry = 0;
    for (size_t at = 0; at < screen.size(); at += 4000) {
      renderer.AddScreenBytes(std::string_view(screen).substr(at, 4000));
      if (entry < entries.size()) renderer.AddFeedEntry(FeedEntry(entries[entry++]));
    }
    while (entry < entries.size()) renderer.AddFeedEntry(FeedEntry(entries[entry++]));
    renderer.EndInput();
  };
  std::string rows, feed;
  WebRenderer withoutSink(kSlug, kPage, WebRendering::InCall);
  feedAll(withoutSink);
  const long long rowsMade = withoutSink.Finish(rows, feed);
  ASSERT_GT(rowsMade, 0);

  for (WebRendering where : {WebRendering::OnThread, WebRendering::InCall}) {
    Gathered sink;
    std::string left, leftFeed;
    {
      WebRenderer renderer(kSlug, kPage, where, &sink);
      feedAll(renderer);
      EXPECT_EQ(renderer.Finish(left, leftFeed), rowsMade);
    }
    EXPECT_TRUE(sink.rows == rows) << "rows differ";
    EXPECT_TRUE(sink.feed == feed) << "feed entries differ";
    EXPECT_EQ(sink.entries, entries.size());
    EXPECT_EQ(sink.ends, std::vector<long long>{rowsMade});
    EXPECT_EQ(left, "");
    EXPECT_EQ(leftFeed, "");
  }
}
