#include "app/web_publish.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "app/ansi_html.h"
#include "app/atom_feed.h"
#include "app/configuration.h"
#include "app/entry_heading.h"
#include "app/entry_store.h"
#include "app/name_uuid.h"
#include "app/news_builder.h"
#include "app/news_state.h"
#include "app/web_options.h"
#include "app/web_pages.h"
#include "app/web_render.h"
#include "door/system/clock.h"
#include "door/system/dos_names.h"
#include "door/system/file_operations.h"
#include "door/system/file_times.h"
#include "door/system/replacement_files.h"
#include "door/system/text_reader.h"

namespace {

// File names are cut to this many characters before a number is added to tell two apart.
constexpr size_t kLongestSlug = 40;
// How much of a file is read to find the mark of this program, and of the graphics NEWS file at a time.
constexpr size_t kMarkSearch = 512;
constexpr size_t kReadChunk = 64 * 1024;
// At most this much of the index before is read for the rows it keeps.
constexpr size_t kLargestOldIndex = 4 * 1024 * 1024;
// The web folder, when this run makes it: the web server reads it, only the sysop writes.
constexpr mode_t kWebFolderMode = 0755;

// The page and feed of the conference being rebuilt, made as the NEWS build
// reads its entries and writes its graphics file, so that nothing is read
// twice. The renderer's thread makes their markup and writes and syncs both
// files, as the sink of its markup; the run's thread only hands over what the
// build reads and, under the lock, puts the finished files in place. The page's head
// tells the entry count before the entries are read: it is written with the
// count the build is to copy, and the page is made again from the graphics
// NEWS file when the build copied another.
struct PagesInProgress final : NewsBuildFollower, WebMarkupSink {
  PagesInProgress(const std::string& boardName, const WebConference& named, const FeedHead& feedHead, int expected)
      : board(boardName),
        published(named),
        conference(named),
        head(feedHead),
        entriesExpected(expected),
        renderer(named.slug, feedHead.pageAddress, WebRendering::OnThread, this) {}

  // Set before the renderer starts, read by both threads.
  const std::string board;
  const WebConference published;  // its name and file name
  // The run's thread's.
  WebConference conference;
  int thisYear = 0;
  int feedOpenError = 0, pageOpenError = 0;  // a file could not be started
  bool inputEnded = false;
  // The renderer's thread's from the first batch handed over until Finish:
  // the files, and what is written of them.
  FeedHead head;
  const int entriesExpected;
  ReplacementFile feed, page;
  std::string heldRows;  // rows made before the page's head is written
  int entriesMade = 0;
  bool pageHeadWritten = false;
  // Set by the run's thread before the last batch: whether the page is to be finished.
  bool finishPage = false;
  // Whether the page was finished; for after Finish.
  bool pageWhole = false;
  // Last, so that its thread stops before what it writes goes.
  WebRenderer renderer;

  void PlainEntryCopied(int n, std::vector<std::string>& displayLines) override;
  void GraphicsLineWritten(std::string_view line) override;
  void NewsFilesWhole() override;
  void Made(std::string& rows, std::string& feedMarkup, const std::vector<FeedEntry>& entries) override;
  void Finished(long long rowsMade) override;
  // Hands the last batch over, the page to be finished or not; once.
  void EndInput(bool pageToFinish);
  void WritePageHead(const std::optional<FeedDate>& newest);
};

// What this run's web output knows of one conference.
struct WebConferenceRun {
  // Its file name without the ending; empty for one not published.
  std::string slug;
  WebIndexRow row;
};

// This run's web output.
struct WebRun {
  bool on = false;
  std::string folder;
  std::string board;
  // What it knows of each conference of the table, conference n at n - 1.
  std::vector<WebConferenceRun> conferences;
  // The last date whose midnight offset was looked up: most entries share a few days.
  FeedDate lastMidnight;
  // The page and feed of the conference whose NEWS files are being rebuilt; none between conferences.
  std::unique_ptr<PagesInProgress> pages;
};

WebRun run;

// The web output this run was asked for, as SetWebOptions took it.
WebOptions webOptions;

// Returns true when conference n (from 1) is one the web output knows: a conference of the table.
bool Known(int n) { return n >= 1 && static_cast<size_t>(n) <= run.conferences.size(); }
// Returns what the web output knows of conference n, which must be Known.
WebConferenceRun& Of(int n) { return run.conferences[static_cast<size_t>(n - 1)]; }

std::string InFolder(const std::string& name) { return run.folder + "/" + name; }

// Returns the base of a conference's file names: letters and digits of its
// name in lower case, every other run of characters one "-".
std::string SlugOf(const std::string& name) {
  std::string slug;
  for (const char byte : name) {
    const auto c = static_cast<unsigned char>(byte);
    if (slug.size() >= kLongestSlug) break;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) slug += static_cast<char>(c);
    else if (c >= 'A' && c <= 'Z') slug += static_cast<char>(c - 'A' + 'a');
    else if (!slug.empty() && slug.back() != '-') slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? "conference" : slug;
}

// Gives every conference without a password a file name of its own; others
// play no part, so that nothing in a name tells of them.
void ChooseSlugs() {
  std::set<std::string> taken = {"index"};
  for (int n = 1; n <= news.settings.ConferenceCount(); ++n) {
    const ConferenceRecord& record = news.settings.Conference(n);
    if (!TrimBlanks(record.password).empty()) continue;
    const std::string base = SlugOf(TrimBlanks(record.name));
    std::string slug = base;
    for (int copy = 2; taken.count(slug) > 0; ++copy) slug = base + "-" + std::to_string(copy);
    taken.insert(slug);
    Of(n).slug = slug;
  }
}

// Returns true when the file starts with the mark of this program's web output.
bool CarriesWebMark(const std::string& path) {
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  char head[kMarkSearch];
  const ssize_t got = read(fd, head, sizeof head);
  close(fd);
  return got > 0 && std::string_view(head, static_cast<size_t>(got)).find(kWebFileMark) != std::string_view::npos;
}

// Removes the pages and feeds of this program that belong to no published
// conference (a password added, a record removed or renamed); the sysop's own files stay.
void RemoveUnpublishedFiles() {
  std::set<std::string> published = {kIndexName};
  for (int n = 1; n <= news.settings.ConferenceCount(); ++n)
    if (!Of(n).slug.empty()) published.insert({Of(n).slug + ".html", Of(n).slug + ".atom"});
  std::error_code error;
  std::vector<std::string> leaving;
  for (const auto& entry : std::filesystem::directory_iterator(run.folder, error)) {
    const std::string name = entry.path().filename().string();
    const std::string lower = LowerCase(name);
    if (published.count(lower) > 0 || !(lower.ends_with(".html") || lower.ends_with(".atom"))) continue;
    if (CarriesWebMark(InFolder(name))) leaving.push_back(InFolder(name));
  }
  if (error) NoteFileProblem("read web folder", run.folder, error.value());
  for (const std::string& path : leaving)
    if (!RemoveFile(path)) NoteFileProblem("remove web page", path, errno);
}

// Writes bytes as the whole of the web folder's file name.
bool WriteWebFile(const std::string& name, const std::string& bytes) {
  ReplacementFile file;
  if (file.Open(InFolder(name)) && file.Write(bytes) && file.Commit()) return true;
  NoteFileProblem("write web file", InFolder(name), file.Error());
  return false;
}

// Returns the date and the local clock's offset from UTC at its midnight.
FeedDate LocalMidnight(int year, int month, int day) {
  FeedDate& last = run.lastMidnight;
  if (last.year == year && last.month == month && last.day == day) return last;
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_isdst = -1;
  const time_t moment = mktime(&when);
  std::tm local{};
  int offset = 0;
  if (moment != static_cast<time_t>(-1) && localtime_r(&moment, &local))
    offset = static_cast<int>(local.tm_gmtoff / 60);
  last = {year, month, day, offset};
  return last;
}

FeedDate Today() {
  const LocalDateTime now = ClockNow();
  return LocalMidnight(now.year, now.month, now.day);
}

// Returns the date of a posting date MM-DD-YY: the year in the century that
// puts it no later than the year after thisYear. None when it is no date.
std::optional<FeedDate> PostingDay(const std::string& stamp, int thisYear) {
  auto field = [&](size_t at) {
    const bool digits =
        std::isdigit(static_cast<unsigned char>(stamp[at])) && std::isdigit(static_cast<unsigned char>(stamp[at + 1]));
    return digits ? (stamp[at] - '0') * 10 + (stamp[at + 1] - '0') : -1;
  };
  if (stamp.size() != 8 || stamp[2] != '-' || stamp[5] != '-') return std::nullopt;
  const int month = field(0), day = field(3), shortYear = field(6);
  static constexpr int kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || shortYear < 0 || day < 1 || day > kDays[month]) return std::nullopt;
  int year = thisYear - thisYear % 100 + shortYear;
  if (year > thisYear + 1) year -= 100;
  if (month == 2 && day == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return std::nullopt;
  return LocalMidnight(year, month, day);
}

// Returns entry n as the feed shows it, from its display lines, all but its id.
FeedEntry FeedEntryOf(int n, std::vector<std::string>& displayLines, int thisYear) {
  FeedEntry entry;
  entry.lines.swap(displayLines);
  std::optional<FeedDate> posted;
  if (const std::optional<EntryHeading> heading = ReadEntryHeading(entry.lines)) {
    entry.title = heading->title;
    posted = PostingDay(heading->postingDate, thisYear);
  } else {
    entry.title = ImportedTitle(entry.lines);
  }
  if (!posted) {
    // An imported entry keeps no posting date: the day its plain copy was written stands for it.
    FileTime written;
    FileGetTime(PlainName(n), written);
    posted = written.year > 0 ? LocalMidnight(written.year, written.month, written.day) : Today();
  }
  if (entry.title.empty()) entry.title = "(untitled)";
  entry.posted = *posted;
  return entry;
}

void PagesInProgress::PlainEntryCopied(int n, std::vector<std::string>& displayLines) {
  if (feedOpenError != 0 || pageOpenError != 0) return;
  FeedEntry entry = FeedEntryOf(n, displayLines, thisYear);
  if (conference.entries++ == 0) conference.newest = entry.posted;
  renderer.AddFeedEntry(std::move(entry));
  renderer.TakeSpareLines(displayLines);
}

void PagesInProgress::GraphicsLineWritten(std::string_view line) {
  if (feedOpenError != 0 || pageOpenError != 0) return;
  renderer.AddScreenBytes(line);
  renderer.AddScreenBytes("\r\n");
}

void PagesInProgress::NewsFilesWhole() {
  if (feedOpenError != 0 || pageOpenError != 0) return;
  // Another count than the head's: the page is made afresh once the NEWS files stand.
  EndInput(conference.entries == entriesExpected);
}

void PagesInProgress::EndInput(bool pageToFinish) {
  if (inputEnded) return;
  inputEnded = true;
  finishPage = pageToFinish;
  renderer.EndInput();
}

void PagesInProgress::Made(std::string& rows, std::string& feedMarkup, const std::vector<FeedEntry>& entries) {
  if (entriesMade == 0 && !entries.empty()) {
    // The newest entry dates the feed and the page's head.
    head.updated = entries.front().posted;
    feed.Write(AtomFeedStart(head));
    WritePageHead(entries.front().posted);
  }
  entriesMade += static_cast<int>(entries.size());
  feed.Write(feedMarkup);
  if (pageHeadWritten) page.Write(rows);
  else heldRows += rows;
}

void PagesInProgress::Finished(long long rowsMade) {
  if (entriesMade == 0) feed.Write(AtomFeedStart(head));
  feed.Write(AtomFeedEnd());
  ReplacementFile* both[] = {&page, &feed};
  if (!finishPage) {
    ReplacementFile::FinishTogether(std::span(both).subspan(1));
    return;
  }
  if (!pageHeadWritten) WritePageHead(std::nullopt);
  page.Write(ConferencePageEnd(rowsMade == 0));
  ReplacementFile::FinishTogether(both);
  pageWhole = true;
}

void PagesInProgress::WritePageHead(const std::optional<FeedDate>& newest) {
  WebConference told = published;
  told.entries = entriesExpected;
  told.newest = newest;
  page.Write(ConferencePageStart(board, told));
  page.Write(heldRows);
  heldRows.clear();
  heldRows.shrink_to_fit();
  pageHeadWritten = true;
}

// Writes the page of the current conference's graphics NEWS file into page,
// a piece at a time; false (noted) when the NEWS file stands but cannot be read.
bool WritePage(ReplacementFile& page, const WebConference& conference) {
  page.Write(ConferencePageStart(run.board, conference));
  const std::string& newsFile = news.settings.Conference(news.currentConference).graphicsNewsFile;
  std::string rows;
  AnsiHtmlWriter screen(rows);
  // No NEWS file: the conference has nothing to show tonight.
  const bool exists = !FindExisting(newsFile).empty();
  const int fd = exists ? OpenRegularFile(newsFile, O_RDONLY) : -1;
  if (exists && fd < 0) {
    NoteFileProblem("read NEWS file", newsFile, errno);
    return false;
  }
  if (fd >= 0) {
    std::vector<char> chunk(kReadChunk);
    for (;;) {
      const ssize_t got = read(fd, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        NoteFileProblem("read NEWS file", newsFile, errno);
        close(fd);
        return false;
      }
      if (got == 0) break;
      screen.Write(std::string_view(chunk.data(), static_cast<size_t>(got)));
      page.Write(rows);
      rows.clear();
    }
    close(fd);
  }
  screen.Finish();
  page.Write(rows);
  page.Write(ConferencePageEnd(screen.RowsWritten() == 0));
  return true;
}

// Returns the rows of the index before this one, by conference file name.
std::map<std::string, std::string> OldIndexRows() {
  std::map<std::string, std::string> rows;
  TextLineReader old;
  if (!old.Open(InFolder(kIndexName))) return rows;
  const std::string start = "<tr id=\"c-";
  size_t read = 0;
  for (std::string line; read < kLargestOldIndex && old.ReadLine(line);) {
    read += line.size() + 1;
    if (!line.starts_with(start)) continue;
    const size_t end = line.find('"', start.size());
    if (end != std::string::npos) rows[line.substr(start.size(), end - start.size())] = line;
  }
  return rows;
}

WebConference ConferenceOf(int n) {
  WebConference conference{TrimBlanks(news.settings.Conference(n).name), Of(n).slug, 0, std::nullopt};
  const WebIndexRow& row = Of(n).row;
  conference.entries = row.entries;
  if (row.year > 0) conference.newest = FeedDate{row.year, row.month, row.day, row.offsetMinutes};
  return conference;
}

void WriteIndex() {
  const std::map<std::string, std::string> oldRows = OldIndexRows();
  std::vector<WebConference> listed;
  std::vector<std::string> rows;
  for (int n = 1; n <= news.settings.ConferenceCount(); ++n) {
    if (Of(n).slug.empty()) continue;
    const WebConference conference = ConferenceOf(n);
    if (Of(n).row.written) {
      rows.push_back(IndexRow(conference));
    } else {
      // Only a row of this very name and file name carries over: never one that named another conference.
      const auto old = oldRows.find(conference.slug);
      const std::string row = IndexRow(conference);
      const std::string named = row.substr(0, row.find("</td>"));
      if (old == oldRows.end() || !old->second.starts_with(named + "</td>")) continue;
      rows.push_back(old->second);
    }
    listed.push_back(conference);
  }
  WriteWebFile(kIndexName, IndexPage(run.board, listed, rows));
}

// Makes the web folder when it is missing (not its parents); false (noted) when there is none to write into.
bool MakeWebFolder() {
  const std::string found = FindExisting(run.folder);
  struct stat info;
  if (!found.empty() && stat(found.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    run.folder = found;
    return true;
  }
  if (!found.empty()) {
    NoteFileProblem("use web folder", run.folder, ENOTDIR);
    return false;
  }
  const std::string path = PathForWriting(run.folder);
  if (mkdir(path.c_str(), kWebFolderMode) != 0) {
    NoteFileProblem("create web folder", run.folder, errno);
    return false;
  }
  run.folder = path;
  return true;
}

}  // namespace

void StartWebOutput(const std::string& board) {
  run = WebRun{};
  run.conferences.resize(news.settings.conferences.size());
  if (webOptions.folder.empty()) return;
  run.folder = webOptions.folder;
  while (run.folder.size() > 1 && run.folder.back() == '/') run.folder.pop_back();
  run.board = TrimBlanks(board);
  if (!MakeWebFolder()) return;
  ChooseSlugs();
  if (!WriteWebFile(kStyleSheetName, StyleSheet())) return;
  RemoveUnpublishedFiles();
  // At once, so that a conference no longer published leaves the index before the long run through the rest.
  WriteIndex();
  run.on = true;
}

bool WebOutputOn() { return run.on; }

bool WebConferencePublished(int n) { return run.on && Known(n) && !Of(n).slug.empty(); }

WebPagesDuringBuild::WebPagesDuringBuild() {
  const int n = news.currentConference;
  if (!WebConferencePublished(n)) return;
  const WebConference published = {TrimBlanks(news.settings.Conference(n).name), Of(n).slug, 0, std::nullopt};
  const std::string& slug = published.slug;
  const FeedHead head = {published.name,
                         run.board.empty() ? "Noticor" : run.board,
                         NameUuidUrn(kWebIdentifierSpace, "feed\n" + slug),
                         webOptions.address + slug + ".atom",
                         webOptions.address + slug + ".html",
                         Today()};
  // The build copies every entry up to the count, but for one whose plain copy is missing.
  run.pages = std::make_unique<PagesInProgress>(run.board, published, head, news.entryCount);
  PagesInProgress& pages = *run.pages;
  pages.thisYear = ClockNow().year;
  // A failure waits for the web step to be reported: the NEWS build's report stays its own.
  if (!pages.feed.Open(InFolder(slug + ".atom"))) pages.feedOpenError = pages.feed.Error() ? pages.feed.Error() : EIO;
  else if (!pages.page.Open(InFolder(slug + ".html")))
    pages.pageOpenError = pages.page.Error() ? pages.page.Error() : EIO;
  FollowNewsBuilds(&pages);
}

WebPagesDuringBuild::~WebPagesDuringBuild() {
  FollowNewsBuilds(nullptr);
  run.pages.reset();
}

void PublishWebPages() {
  const int n = news.currentConference;
  if (!WebConferencePublished(n) || !run.pages) return;
  PagesInProgress& pages = *run.pages;
  const std::string pageName = InFolder(pages.conference.slug + ".html");
  if (pages.feedOpenError != 0) {
    NoteFileProblem("create web feed", InFolder(pages.conference.slug + ".atom"), pages.feedOpenError);
    return;
  }
  if (pages.pageOpenError != 0) {
    NoteFileProblem("create web page", pageName, pages.pageOpenError);
    return;
  }
  // When the NEWS files were left to stand, the renderer's thread is finishing
  // the files already; otherwise the feed alone is finished now.
  pages.EndInput(false);
  std::string nothing, none;  // the sink takes all the markup
  pages.renderer.Finish(nothing, none);
  const std::string feedName = pages.feed.Target();
  if (pages.renderer.Error() != 0) {
    NoteFileProblem("make web page", pageName, pages.renderer.Error());
    return;
  }
  // No NEWS files were left to stand (nothing to show), or the count was not the head's.
  if (!pages.pageWhole) {
    if (!pages.page.Open(pageName)) {
      NoteFileProblem("create web page", pageName, pages.page.Error());
      return;
    }
    if (!WritePage(pages.page, pages.conference)) return;
  }
  // Both or neither: the feed never tells of entries that the page does not show.
  if (!CommitBoth(pages.page, pages.feed)) {
    if (pages.page.Error()) NoteFileProblem("write web page", pageName, pages.page.Error());
    if (pages.feed.Error()) NoteFileProblem("write web feed", feedName, pages.feed.Error());
    return;
  }
  const WebConference& conference = pages.conference;
  WebIndexRow& row = Of(n).row;
  row = {1, conference.entries, 0, 0, 0, 0};
  if (conference.newest)
    row = {1,
           conference.entries,
           conference.newest->year,
           conference.newest->month,
           conference.newest->day,
           conference.newest->offsetMinutes};
}

WebIndexRow WebIndexRowOf(int n) { return Known(n) ? Of(n).row : WebIndexRow{}; }

void NoteWebIndexRow(int n, const WebIndexRow& row) {
  if (Known(n)) Of(n).row = row;
}

void FinishWebOutput() {
  if (run.on) WriteIndex();
}

void ResetWebOutput() {
  webOptions = {};
  run = WebRun{};
}

void SetWebOptions(const WebOptions& options) { webOptions = options; }
