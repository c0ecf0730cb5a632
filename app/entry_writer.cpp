#include "app/entry_writer.h"

#include <cerrno>
#include <vector>

#include "app/conference_lock.h"
#include "app/conference_now.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "app/screen_colours.h"
#include "door/system/files.h"
#include "door/system/text_reader.h"

namespace {

// Writes one copy of entry n; false (noted in fileProblems, the target as it was) on any failure.
bool WriteCopy(const std::string& name, const CopyWriter& lines) {
  ReplacementFile file;
  if (!file.Open(name)) {
    NoteFileProblem("create", name, file.Error());
    return false;
  }
  if (!lines(file)) {
    file.Abandon();
    return false;
  }
  if (file.Commit()) return true;
  NoteFileProblem("write", file.Target(), file.Error());
  return false;
}

CopyWriter LinesWriter(const std::vector<std::string>& lines) {
  return [&lines](ReplacementFile& file) {
    for (const std::string& line : lines) file.WriteLine(line);
    return true;
  };
}

CopyWriter ImportWriter(const std::string& stamp, const std::string& source) {
  return [stamp, source](ReplacementFile& file) {
    TextLineReader text;
    if (!text.Open(source)) {
      NoteFileProblem("read", source, text.Error() ? text.Error() : ENOENT);
      return false;
    }
    file.WriteLine(stamp);
    std::string line;
    while (text.ReadLine(line)) file.WriteLine(line);
    // A file that failed part-way would make an entry cut short.
    if (text.Error() == 0) return true;
    NoteFileProblem("read", source, text.Error());
    return false;
  };
}

}  // namespace

std::string AreaFullText(bool graphics) { return Coloured(graphics, kMagenta, "News area is full (999 entries)!"); }

std::string NotSavedText(bool graphics) { return Coloured(graphics, kMagenta, "News could not be saved!"); }

StoredEntry StoreNewEntry(const CopyWriter& plain, const CopyWriter& graphics) {
  // One writer per conference: a renumbering on another node must not move entries under the new number.
  ConferenceLock lock;
  if (!CatchUpUnderLock(lock)) return {};
  // After the run as it stands now: the nightly run may have renumbered since the caller came in.
  const int number = ClaimEntryNumber(CountEntries() + 1);
  if (number == 0) return {StoredEntry::Outcome::AreaFull, 0};
  if (number < 0) return {};
  if (!WriteCopy(PlainName(number), plain)) {
    RemoveFile(PathForWriting(PlainName(number)));
    return {};
  }
  if (!WriteCopy(GraphicsName(number), graphics)) {
    // Half an entry is none: the plain copy goes too, so the caller can try again.
    RemoveFile(PathForWriting(PlainName(number)));
    return {};
  }
  news.entryCount = number;
  return {StoredEntry::Outcome::Saved, number};
}

StoredEntry SaveTypedEntry(const TypedEntry& entry, int style) {
  const std::vector<std::string> plain = PlainCopyLines(entry, style);
  const std::vector<std::string> graphics = GraphicsCopyLines(entry, style, news.settings.configuredColours);
  // No layout, no entry: an empty file would pass for one.
  if (plain.empty() || graphics.empty()) return {};
  return StoreNewEntry(LinesWriter(plain), LinesWriter(graphics));
}

StoredEntry SaveImportedEntry(const std::string& stamp, const std::string& plainFile, const std::string& ansiFile) {
  return StoreNewEntry(ImportWriter(stamp, plainFile), ImportWriter(stamp, ansiFile));
}
