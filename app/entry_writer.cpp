#include "app/entry_writer.h"

#include <cerrno>
#include <vector>

#include "app/conference_lock.h"
#include "app/conference_now.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "app/screen_colours.h"
#include "door/system/folder_index.h"
#include "door/system/replacement_files.h"
#include "door/system/text_reader.h"

namespace {

// Starts the replacement of one copy, name, and writes its lines; false (noted in fileProblems) on any failure.
bool PrepareCopy(const std::string& name, const CopyWriter& lines, ReplacementFile& file) {
  if (!file.Open(name)) {
    NoteFileProblem("create", name, file.Error());
    return false;
  }
  if (lines(file)) return true;
  file.Abandon();
  return false;
}

// What became of writing an entry under one number.
enum class Written { Saved, Taken, Failed };

// Writes both copies of entry number, the graphics copy in place first and the
// plain copy last, under its name only if that is still free: the plain copy
// appearing is what makes the entry exist, whole. Failed (noted in fileProblems)
// leaves neither copy.
Written WriteEntryAt(int number, const CopyWriter& plain, const CopyWriter& graphics) {
  ReplacementFile plainCopy, graphicsCopy;
  if (!PrepareCopy(PlainName(number), plain, plainCopy) || !PrepareCopy(GraphicsName(number), graphics, graphicsCopy))
    return Written::Failed;
  switch (CommitClaim(plainCopy, graphicsCopy)) {
    case ClaimOutcome::Claimed:
      return Written::Saved;
    case ClaimOutcome::Taken:
      return Written::Taken;
    case ClaimOutcome::Failed:
      break;
  }
  for (const ReplacementFile* copy : {&graphicsCopy, &plainCopy})
    if (copy->Error()) NoteFileProblem("write", copy->Target(), copy->Error());
  return Written::Failed;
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
  FolderIndexScope index;
  // After the run as it stands now: the nightly run may have renumbered since
  // the caller came in. A number another node took meanwhile goes to the next free one.
  for (int number = FreeEntryNumber(CountEntries() + 1); number != 0; number = FreeEntryNumber(number + 1)) {
    switch (WriteEntryAt(number, plain, graphics)) {
      case Written::Saved:
        news.entryCount = number;
        return {StoredEntry::Outcome::Saved, number};
      case Written::Taken:
        continue;
      case Written::Failed:
        return {};
    }
  }
  return {StoredEntry::Outcome::AreaFull, 0};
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
