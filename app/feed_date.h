#pragma once
// The date the web output gives an entry, shared by the feeds and the pages.

// A posting date at local midnight, with the local clock's offset from UTC then.
struct FeedDate {
  int year = 0, month = 0, day = 0;
  int offsetMinutes = 0;
};
