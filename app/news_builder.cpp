#include "app/news_builder.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <unordered_map>

#include "app/conference_lock.h"
#include "app/configuration.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "app/renumber_journal.h"
#include "door/system/dos_names.h"
#include "door/system/file_operations.h"
#include "door/system/file_times.h"
#include "door/system/folder_index.h"
#include "door/system/replacement_files.h"
#include "door/system/text_reader.h"

namespace {

// What the builds of this run share.
struct Builds {
  // How many EntryFoldersResolvedOnce live, and while one does, the resolved
  // entry prefixes of the conference table by prefix.
  int resolvingOnce = 0;
  std::unordered_map<std::string, std::string> resolvedPrefixes;
  NewsBuildFollower* follower = nullptr;
};

Builds builds;

// Returns ResolvedPath(prefix), from the table kept for the run when there is one.
std::string ResolvedPrefix(const std::string& prefix) {
  if (builds.resolvingOnce == 0) return ResolvedPath(prefix);
  auto found = builds.resolvedPrefixes.find(prefix);
  if (found == builds.resolvedPrefixes.end())
    found = builds.resolvedPrefixes.emplace(prefix, ResolvedPath(prefix)).first;
  return found->second;
}

// Notes that the copy name could not be read; returns false.
bool Unread(const std::string& name, int error) {
  NoteFileProblem("read", name, error);
  return false;
}

// The two NEWS files of a build; what goes into the graphics one, the follower sees as well.
struct NewsFiles {
  ReplacementFile plain, graphics;

  bool WriteGraphicsLine(std::string_view line) {
    if (builds.follower) builds.follower->GraphicsLineWritten(line);
    return graphics.WriteLine(line);
  }
};

// Which NEWS files a copy's lines go to.
enum class CopyInto { Plain, PlainAndGraphics, Graphics };

// Copies the lines of source (the copy name) after the first skipped ones
// into the NEWS files named; keeps them in kept when given, read into the
// strings it holds already, so that their room serves again. Returns false
// when a NEWS file could not be written, or when source could not be read to its end (noted).
bool CopyLines(TextLineReader& source, const std::string& name, int skipped, NewsFiles& files, CopyInto into,
               std::vector<std::string>* kept = nullptr) {
  std::string read;
  for (int i = 0; i < skipped; ++i) source.ReadLine(read);
  size_t count = 0;
  for (;; ++count) {
    if (kept && count == kept->size()) kept->emplace_back();
    std::string& line = kept ? (*kept)[count] : read;
    if (!source.ReadLine(line)) break;
    if (into != CopyInto::Graphics && !files.plain.WriteLine(line)) return false;
    if (into != CopyInto::Plain && !files.WriteGraphicsLine(line)) return false;
  }
  if (kept) kept->resize(count);
  return source.Error() == 0 || Unread(name, source.Error());
}

// Appends entry n (0: the header pair, which has no stamp) to both NEWS files.
// An entry without a graphics copy gives its plain lines to the graphics file,
// so that a caller in graphics mode still sees it; a copy that stands but
// cannot be read fails the build (noted), as a NEWS file without it would hide it.
bool AppendEntry(int n, NewsFiles& files) {
  TextLineReader plainCopy, graphicsCopy;
  const std::string plainName = PlainName(n);
  if (!plainCopy.Open(plainName)) return plainCopy.NotFound() || Unread(plainName, plainCopy.Error());
  const int skipped = n == 0 ? 0 : 1;
  static std::vector<std::string> kept;
  std::vector<std::string>* keep = n > 0 && builds.follower ? &kept : nullptr;
  const std::string graphicsName = GraphicsName(n);
  const bool hasGraphics = graphicsCopy.Open(graphicsName);
  if (!hasGraphics && !graphicsCopy.NotFound()) return Unread(graphicsName, graphicsCopy.Error());
  if (!CopyLines(plainCopy, plainName, skipped, files, hasGraphics ? CopyInto::Plain : CopyInto::PlainAndGraphics,
                 keep))
    return false;
  if (keep) builds.follower->PlainEntryCopied(n, kept);
  return !hasGraphics || CopyLines(graphicsCopy, graphicsName, skipped, files, CopyInto::Graphics);
}

// Removes a NEWS file that stands; a failure is noted. A linked NEWS file
// goes at the link's end and the link stays, ready for the next build.
void RemoveNewsFile(const std::string& name) {
  const std::string found = FindExisting(name);
  if (found.empty()) return;
  const std::string path = FollowLinks(found);
  if (FindExisting(path) != path) return;  // a link to nothing: nothing to show already
  if (!RemoveFile(path)) NoteFileProblem("remove NEWS file", path, errno);
}

// Splits a resolved path into its folder and its last component.
std::pair<std::string, std::string> FolderAndBase(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// Returns true when base is stem + "." + a number, or stem + "G." + one, in
// any case: a copy of an entry or the header of the conference with that stem.
bool IsEntryFileOf(const std::string& base, const std::string& stem) {
  for (const std::string& start : {stem + ".", stem + "G."}) {
    if (base.size() < start.size() + 3 || strncasecmp(base.c_str(), start.c_str(), start.size()) != 0) continue;
    bool digits = true;
    for (size_t i = start.size(); i < base.size() && digits; ++i)
      digits = std::isdigit(static_cast<unsigned char>(base[i])) != 0;
    if (digits) return true;
  }
  return false;
}

// Returns what the NEWS file name would write over that this run reads.
std::string InputAt(const std::string& newsName) {
  return NewsFileInput(newsName, news.settings, news.configurationName);
}

}  // namespace

std::string NewsFileInput(const std::string& newsName, const NewsSettings& settings,
                          const std::string& configurationName) {
  const std::string target = ResolvedPath(newsName);
  if (target.empty()) return {};
  if (!configurationName.empty() && ResolvedPath(configurationName) == target) return "the configuration file";
  const auto [folder, base] = FolderAndBase(target);
  for (int c = 1; c <= settings.ConferenceCount(); ++c) {
    const ConferenceRecord& other = settings.Conference(c);
    const std::string prefix = ResolvedPrefix(other.entryPrefix);
    if (prefix.empty()) continue;
    const auto [entryFolder, stem] = FolderAndBase(prefix);
    if (entryFolder != folder) continue;
    if (IsEntryFileOf(base, stem) || strcasecmp(base.c_str(), (stem + ".JNL").c_str()) == 0 ||
        strcasecmp(base.c_str(), (stem + ".LCK").c_str()) == 0)
      return "an entry file of " + TrimBlanks(other.name);
  }
  return {};
}

EntryFoldersResolvedOnce::EntryFoldersResolvedOnce() { ++builds.resolvingOnce; }

EntryFoldersResolvedOnce::~EntryFoldersResolvedOnce() {
  if (--builds.resolvingOnce == 0) builds.resolvedPrefixes.clear();
}

void FollowNewsBuilds(NewsBuildFollower* follower) { builds.follower = follower; }

void ResetNewsBuilder() { builds = Builds{}; }

void BuildNewsFiles() {
  if (!news.settings.HasConference(news.currentConference)) return;
  const ConferenceRecord& conference = news.settings.Conference(news.currentConference);
  ConferenceLock lock;
  if (!lock.Acquire()) return;
  FolderIndexScope index;
  // A renumbering not yet finished leaves entries between their old and new
  // numbers: a NEWS file built now would lose some of them.
  if (const std::string journal = FindExisting(JournalName()); !journal.empty()) {
    NoteProblem("Not written: NEWS files wait for renumbering journal " + journal + " to be finished");
    return;
  }
  // Neither is written when either would overwrite what the run reads.
  bool refused = false;
  for (const std::string* name : {&conference.plainNewsFile, &conference.graphicsNewsFile}) {
    const std::string input = InputAt(*name);
    if (input.empty()) continue;
    NoteProblem("Not written: NEWS file " + *name + " is " + input);
    refused = true;
  }
  if (refused) return;
  NewsFiles files;
  ReplacementFile &plainNews = files.plain, &graphicsNews = files.graphics;
  if (!plainNews.Open(conference.plainNewsFile)) {
    NoteFileProblem("create NEWS file", conference.plainNewsFile, plainNews.Error());
    return;
  }
  if (!graphicsNews.Open(conference.graphicsNewsFile)) {
    NoteFileProblem("create NEWS file", conference.graphicsNewsFile, graphicsNews.Error());
    return;
  }
  bool written = AppendEntry(0, files);
  for (int n = news.entryCount; n >= 1 && written; --n) written = AppendEntry(n, files);
  if (!written) {
    // A copy that could not be read is noted already; the old NEWS files stay either way.
    if (plainNews.Error() || graphicsNews.Error())
      NoteFileProblem("write NEWS files", conference.plainNewsFile + " and " + conference.graphicsNewsFile,
                      plainNews.Error() ? plainNews.Error() : graphicsNews.Error());
    return;
  }

  if (plainNews.Size() == 0) {
    // Nothing to show: no NEWS files at all, not empty ones.
    plainNews.Abandon();
    graphicsNews.Abandon();
    RemoveNewsFile(conference.plainNewsFile);
    RemoveNewsFile(conference.graphicsNewsFile);
    return;
  }
  // The follower finishes its files beside these, so that the waits for the disk overlap.
  if (builds.follower) builds.follower->NewsFilesWhole();
  ReplacementFile* synced[] = {&plainNews, &graphicsNews};
  ReplacementFile::FinishTogether(synced);
  // Both or neither: a caller never sees a new plain file beside an old graphics one.
  if (!CommitBoth(plainNews, graphicsNews)) {
    if (plainNews.Error()) NoteFileProblem("write NEWS file", conference.plainNewsFile, plainNews.Error());
    if (graphicsNews.Error()) NoteFileProblem("write NEWS file", conference.graphicsNewsFile, graphicsNews.Error());
    return;
  }

  // The NEWS files carry the newest entry's date when it was written before today.
  FileTime newest;
  FileGetTime(news.entryCount > 0 ? PlainName(news.entryCount) : PlainName(0), newest);
  if (newest.year == -1 || !StampIsPast(DateStamp(newest.year, newest.month, newest.day))) return;
  FileSetTime(plainNews.Target(), newest.year, newest.month, newest.day, newest.hour, newest.minute, newest.second);
  FileSetTime(graphicsNews.Target(), newest.year, newest.month, newest.day, newest.hour, newest.minute, newest.second);
}
