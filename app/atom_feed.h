#pragma once
// One conference's news as an Atom feed (RFC 4287): the feed's head, one
// entry per news entry with its plain copy as escaped HTML, and the end.
// Texts come in code page 437 and go out as escaped UTF-8.
#include <string>
#include <vector>

#include "app/feed_date.h"

// What the feed says of itself.
struct FeedHead {
  std::string title;        // the conference's name
  std::string author;       // the board's name
  std::string id;           // a URI that stays the conference's
  std::string selfAddress;  // where the feed is read
  std::string pageAddress;  // the conference's page
  FeedDate updated;         // the newest entry's date
};

// One news entry of the feed.
struct FeedEntry {
  std::string id;
  std::string title;
  FeedDate posted;
  std::vector<std::string> lines;  // the plain copy's display lines
};

// Returns date as RFC 3339: YYYY-MM-DDT00:00:00 and the offset as +HH:MM or -HH:MM.
std::string FeedDateText(const FeedDate& date);

// Returns the XML declaration and the feed's head, up to its first entry.
std::string AtomFeedStart(const FeedHead& head);

// Returns one entry, linked to the conference's page.
std::string AtomFeedEntry(const FeedEntry& entry, const std::string& pageAddress);

// Appends AtomFeedEntry(entry, pageAddress) to out.
void AppendAtomFeedEntry(std::string& out, const FeedEntry& entry, const std::string& pageAddress);

// Returns what closes the feed.
std::string AtomFeedEnd();

// Returns a whole feed: the head, the entries in the order given, the end.
std::string AtomFeed(const FeedHead& head, const std::vector<FeedEntry>& entries);
