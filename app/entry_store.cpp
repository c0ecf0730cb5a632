#include "app/entry_store.h"

#include <cstdio>
#include <cstring>

#include "app/news_state.h"
#include "door/system/clock.h"
#include "door/system/dos_names.h"
#include "door/system/file_operations.h"
#include "door/system/numbers.h"
#include "door/system/text_reader.h"

namespace {

constexpr size_t kMostProblemsKept = 100;

const std::string& EntryPrefix() {
  static const std::string none;
  if (!news.settings.HasConference(news.currentConference)) return none;
  return news.settings.Conference(news.currentConference).entryPrefix;
}

// Returns the number that stands at characters start+1 and start+2 of stamp; 0 when the stamp is shorter.
double StampField(const std::string& stamp, size_t start) {
  if (start >= stamp.size()) return 0;
  return NumericValue(std::string_view(stamp).substr(start, 2));
}

}  // namespace

void NoteProblem(const std::string& line) {
  if (news.fileProblems.size() < kMostProblemsKept) news.fileProblems.push_back(line);
}

void NoteFileProblem(const std::string& what, const std::string& name, int error) {
  NoteProblem("Cannot " + what + " " + name + ": " + std::strerror(error));
}

std::string EntryNumberText(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", n);
  return text;
}

std::string PlainName(int n) { return EntryPrefix() + "." + EntryNumberText(n); }

std::string GraphicsName(int n) { return EntryPrefix() + "G." + EntryNumberText(n); }

int CountEntries() {
  int n = 1;
  // A plain copy that stands but cannot be opened is an entry all the same:
  // the count passing it by would hide every entry after it.
  for (int error; ProbeFile(PlainName(n), error) != FileFound::Missing;) ++n;
  return n - 1;
}

int FreeEntryNumber(int first) {
  for (int n = first < 1 ? 1 : first; n <= kMostEntries; ++n)
    if (FindExisting(PlainName(n)).empty()) return n;
  return 0;
}

std::string ReadStamp(int n) {
  TextLineReader file;
  std::string stamp;
  if (file.Open(PlainName(n))) file.ReadLine(stamp);
  return stamp;
}

std::string DateStamp(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", month % 100, day % 100, ((year % 100) + 100) % 100);
  return text;
}

std::string TodayStamp() {
  LocalDateTime now = ClockNow();
  return DateStamp(now.year, now.month, now.day);
}

bool StampIsPast(const std::string& stamp) {
  if (stamp == "00-00-00") return false;
  const std::string today = TodayStamp();
  // Year first (characters 7-8), then month (1-2), then day (4-5).
  for (size_t start : {size_t{6}, size_t{0}, size_t{3}}) {
    double mine = StampField(stamp, start);
    double reference = StampField(today, start);
    if (mine < reference) return true;
    if (mine > reference) return false;
  }
  return false;
}
