#include "app/renumber_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "app/entry_store.h"
#include "app/news_state.h"
#include "door/system/files.h"
#include "door/system/text_reader.h"

namespace {

const char* const kFirstLine = "Noticor renumbering journal";
const char* const kLastLine = "end";
// No conference comes near this many entries; a larger number is no journal of ours.
constexpr int kHighestNumber = 999999;

using Move = RenumberPlan::Move;

// Returns true when a file (readable or not) stands under name.
bool Present(const std::string& name) { return !FindExisting(name).empty(); }

// Reads text, all of it, as an entry number into number; false when it is none.
bool ReadNumber(std::string_view text, int& number) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end && number >= 1 && number <= kHighestNumber;
}

// Splits line at blanks.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at < line.size();) {
    size_t blank = line.find(' ', at);
    if (blank == std::string_view::npos) blank = line.size();
    words.push_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  return words;
}

// Removes both copies of entry n where they stand. Returns false when the
// plain copy stays: a move into n would then find it in the way.
bool RemoveEntry(int n) {
  const std::string plain = PlainName(n), graphics = GraphicsName(n);
  if (Present(plain) && !RemoveFile(plain)) {
    NoteFileProblem("remove", plain, errno);
    return false;
  }
  // Left standing, it is replaced by the graphics copy of an entry moving in.
  if (Present(graphics) && !RemoveFile(graphics)) NoteFileProblem("remove", graphics, errno);
  return true;
}

// Moves the graphics copy after the plain one. When it cannot follow, the
// plain copy goes back, so the move is as if never begun. Returns false then.
bool MoveGraphicsCopy(const Move& move) {
  const std::string from = GraphicsName(move.from), to = GraphicsName(move.to);
  if (!move.graphics) {
    // No graphics copy of its own: a leftover one at the new number must not pass for it.
    if (Present(to) && !RemoveFile(to)) NoteFileProblem("remove leftover", to, errno);
    return true;
  }
  // Gone already: it moved before the run stopped. A leftover at the new number gives way.
  if (!Present(from) || RenameFile(from, to)) return true;
  NoteFileProblem("rename", from + " to " + to, errno);
  if (!RenameWithoutReplacing(PlainName(move.to), PlainName(move.from)))
    NoteFileProblem("move back", PlainName(move.to) + " to " + PlainName(move.from), errno);
  return false;
}

// Moves both copies of an entry; the plain copy only to a free name.
bool MoveEntry(const Move& move) {
  const std::string from = PlainName(move.from), to = PlainName(move.to);
  if (!RenameWithoutReplacing(from, to)) {
    NoteFileProblem("rename", from + " to " + to, errno);
    return false;
  }
  return MoveGraphicsCopy(move);
}

// Carries out plan from its start, or, resuming, from where a stopped run left
// it, then removes the journal. Returns false at the first step that fails.
bool CarryOut(const RenumberPlan& plan, bool resuming) {
  size_t next = 0;
  bool removalsDone = false;
  if (resuming) {
    // Removals come first, then the moves in order, each plain copy before its
    // graphics copy, and only a later move refills a number that one emptied:
    // so the last move whose old number stands empty is the last one begun.
    for (size_t k = plan.moves.size(); k-- > 0;) {
      if (Present(PlainName(plan.moves[k].from))) continue;
      if (!MoveGraphicsCopy(plan.moves[k])) return false;
      next = k + 1;
      removalsDone = true;
      break;
    }
  }
  // Until a move is made, nothing has filled an emptied number: removing again is harmless.
  if (!removalsDone)
    for (int n : plan.removed)
      if (!RemoveEntry(n)) return false;
  for (; next < plan.moves.size(); ++next)
    if (!MoveEntry(plan.moves[next])) return false;
  const std::string journal = JournalName();
  if (Present(journal) && !RemoveFile(journal)) {
    // While it stands, a later run would take the numbers for a plan not yet carried out.
    NoteFileProblem("remove renumbering journal", journal, errno);
    return false;
  }
  return true;
}

// Returns the highest number that plan touches, 0 for an empty plan.
int HighestNumber(const RenumberPlan& plan) {
  int highest = plan.removed.empty() ? 0 : plan.removed.back();
  return plan.moves.empty() ? highest : std::max(highest, plan.moves.back().from);
}

}  // namespace

std::string JournalName() {
  if (news.currentConference < 1 || news.currentConference > news.settings.conferenceCount) return {};
  return news.settings.conferences[news.currentConference].entryPrefix + ".JNL";
}

std::vector<std::string> JournalLines(const RenumberPlan& plan) {
  std::vector<std::string> lines{kFirstLine};
  for (int n : plan.removed) lines.push_back("remove " + std::to_string(n));
  for (const Move& move : plan.moves)
    lines.push_back("move " + std::to_string(move.from) + " " + std::to_string(move.to) +
                    (move.graphics ? " both" : " plain"));
  lines.push_back(kLastLine);
  return lines;
}

bool ParseJournal(const std::vector<std::string>& lines, RenumberPlan& plan) {
  RenumberPlan read;
  if (lines.size() < 2 || lines.front() != kFirstLine || lines.back() != kLastLine) return false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::vector<std::string_view> words = Words(lines[i]);
    int n = 0, to = 0;
    if (words.size() == 2 && words[0] == "remove" && ReadNumber(words[1], n)) {
      // Removals all come first, ascending.
      if (!read.moves.empty() || (!read.removed.empty() && n <= read.removed.back())) return false;
      read.removed.push_back(n);
    } else if (words.size() == 4 && words[0] == "move" && ReadNumber(words[1], n) && ReadNumber(words[2], to) &&
               (words[3] == "both" || words[3] == "plain")) {
      // Downward only, in order: what the resumption relies on.
      if (to >= n || (!read.moves.empty() && (n <= read.moves.back().from || to <= read.moves.back().to)))
        return false;
      if (std::binary_search(read.removed.begin(), read.removed.end(), n)) return false;
      read.moves.push_back({n, to, words[3] == "both"});
    } else {
      return false;
    }
  }
  plan = std::move(read);
  return true;
}

bool CarryOutRenumbering(const RenumberPlan& plan) {
  if (plan.Empty()) return true;
  const std::string name = JournalName();
  ReplacementFile journal;
  bool written = journal.Open(name);
  for (const std::string& line : JournalLines(plan)) written = written && journal.WriteLine(line);
  if (!written || !journal.Commit()) {
    NoteFileProblem("write renumbering journal", name, journal.Error());
    return false;
  }
  return CarryOut(plan, false);
}

bool FinishInterruptedRenumbering() {
  const std::string name = JournalName();
  if (name.empty() || !Present(name)) return true;
  TextLineReader file;
  std::vector<std::string> lines;
  bool read = file.Open(name);
  for (std::string line; read && file.ReadLine(line);) lines.push_back(line);
  RenumberPlan plan;
  if (file.Error() != 0 && !file.NotFound()) {
    NoteFileProblem("read renumbering journal", name, file.Error());
    return false;
  }
  if (!read || !ParseJournal(lines, plan)) {
    NoteProblem("Renumbering journal " + name + " cannot be read: entries left as they are");
    return false;
  }
  const bool finished = CarryOut(plan, true);
  news.entryCount = CountEntries();
  // Still part-way: the entries stand in order up to the plan's highest number, some numbers empty.
  if (!finished) news.entryCount = std::max(news.entryCount, HighestNumber(plan));
  return finished;
}
