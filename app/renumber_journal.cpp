#include "app/renumber_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <map>
#include <optional>

#include "app/entry_store.h"
#include "app/news_state.h"
#include "door/system/dos_names.h"
#include "door/system/file_operations.h"
#include "door/system/replacement_files.h"
#include "door/system/text_reader.h"

namespace {

// The first line of a journal without waves, as older runs wrote it.
const char* const kFirstLine = "Noticor renumbering journal";
const char* const kFirstLineInWaves = "Noticor renumbering journal, in waves";
const char* const kLastLine = "end";
// No conference comes near this many entries; a larger number is no journal of ours.
constexpr int kHighestNumber = 999999;
// A chain of moves, each into the number the one before emptied, needs a wave
// per link; past some waves an entry waits under its staging names from the
// first wave on instead, one rename more for each of its copies and no
// further wave. At most this many waves of direct moves are weighed.
constexpr int kMostWavesOfDirectMoves = 32;
// What a sync of the entries' folder costs in renames there: on ext4 a sync
// (half a millisecond) takes about as long as sixteen renames in a folder of
// a thousand entries.
constexpr long long kRenamesPerFolderSync = 16;

using Move = RenumberPlan::Move;

// Returns true when a file (readable or not) stands under name.
bool Present(const std::string& name) { return !FindExisting(name).empty(); }

// Reads text, all of it, as a number from lowest to highest into number; false when it is none.
template <typename Number>
bool ReadNumber(std::string_view text, Number& number, Number lowest = 1, Number highest = kHighestNumber) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end && number >= lowest && number <= highest;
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

// Returns the name of entry n's graphics copy when graphics is set, else of its plain copy.
std::string CopyName(int n, bool graphics) { return graphics ? GraphicsName(n) : PlainName(n); }

// Returns the name under which a copy of entry n waits while it is staged.
std::string StagingName(int n, bool graphics) { return JournalName() + (graphics ? ".G" : ".") + EntryNumberText(n); }

// Makes the changes so far in the entries' folder durable; false (noted) when that fails.
bool Synced() {
  if (SyncFolderOf(JournalName())) return true;
  NoteFileProblem("sync the folder of", JournalName(), errno);
  return false;
}

// Removes the copies of entry n where they stand (the plain one when plain is
// set, the graphics one when graphics is). Returns false when the plain copy
// stays: a move into n would then find it in the way.
bool RemoveEntry(int n, bool plain = true, bool graphics = true) {
  const std::string plainCopy = PlainName(n), graphicsCopy = GraphicsName(n);
  if (plain && Present(plainCopy) && !RemoveFile(plainCopy)) {
    NoteFileProblem("remove", plainCopy, errno);
    return false;
  }
  // Left standing, it is in the way of the graphics copy of an entry moving in.
  if (graphics && Present(graphicsCopy) && !RemoveFile(graphicsCopy)) NoteFileProblem("remove", graphicsCopy, errno);
  return true;
}

bool RemoveJournal() {
  const std::string journal = JournalName();
  if (!Present(journal) || RemoveFile(journal)) return true;
  // While it stands, a later run would take the numbers for a plan not yet carried out.
  NoteFileProblem("remove renumbering journal", journal, errno);
  return false;
}

// Returns the highest number that plan touches, 0 for an empty plan.
int HighestNumber(const RenumberPlan& plan) {
  int highest = plan.removed.empty() ? 0 : plan.removed.back();
  return plan.moves.empty() ? highest : std::max(highest, plan.moves.back().from);
}

// --- A journal without waves, as an older run left it.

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

// Finishes a journal without waves as the run that wrote it would have:
// removals first, then the moves in order, each plain copy before its
// graphics copy, and only a later move refills a number that one emptied, so
// the last move whose old number stands empty is the last one begun. Each
// change is made durable before the next, so that after a power loss that
// rule still holds.
bool ResumeWithoutWaves(const RenumberPlan& plan) {
  size_t next = 0;
  bool removalsDone = false;
  for (size_t k = plan.moves.size(); k-- > 0;) {
    if (Present(PlainName(plan.moves[k].from))) continue;
    if (!MoveGraphicsCopy(plan.moves[k]) || !Synced()) return false;
    next = k + 1;
    removalsDone = true;
    break;
  }
  // Until a move is made, nothing has filled an emptied number: removing again is harmless.
  if (!removalsDone) {
    for (int n : plan.removed)
      if (!RemoveEntry(n)) return false;
    if (!Synced()) return false;
  }
  for (; next < plan.moves.size(); ++next) {
    const Move& move = plan.moves[next];
    if (!RenameWithoutReplacing(PlainName(move.from), PlainName(move.to))) {
      NoteFileProblem("rename", PlainName(move.from) + " to " + PlainName(move.to), errno);
      return false;
    }
    if (!Synced() || !MoveGraphicsCopy(move) || !Synced()) return false;
  }
  return RemoveJournal();
}

// --- A journal in waves.

// Where a renumbering stands with one kind of copy (plain or graphics), read
// from the names as they are: no name is emptied and filled in one wave, and
// what fills an emptied number comes from a higher one, so from the highest
// number down each step is known to be done or not.
struct Progress {
  std::vector<bool> left;     // by move: the copy has left its old number
  std::vector<bool> arrived;  // by move: the copy stands at its new number
  std::vector<bool> removed;  // by removal: the copy is gone
};

// Returns where plan stands with the copies of one kind; nothing is done yet unless resuming.
Progress ProgressOf(const RenumberPlan& plan, bool graphics, bool resuming) {
  const size_t count = plan.moves.size();
  Progress progress{std::vector<bool>(count), std::vector<bool>(count), std::vector<bool>(plan.removed.size())};
  if (!resuming) return progress;
  // The move whose copy of this kind goes into each number.
  std::map<int, size_t> into;
  for (size_t k = 0; k < count; ++k)
    if (!graphics || plan.moves[k].graphics) into[plan.moves[k].to] = k;
  // A number is emptied when nothing stands there or the copy moving in has arrived.
  auto emptied = [&](int n) {
    const auto mover = into.find(n);
    return !Present(CopyName(n, graphics)) || (mover != into.end() && progress.arrived[mover->second]);
  };
  for (size_t k = count; k-- > 0;) {
    const Move& move = plan.moves[k];
    if (graphics && !move.graphics) continue;
    progress.left[k] = emptied(move.from);
    progress.arrived[k] = progress.left[k] && (!move.staged || !Present(StagingName(move.from, graphics)));
  }
  for (size_t i = 0; i < plan.removed.size(); ++i) progress.removed[i] = emptied(plan.removed[i]);
  return progress;
}

// One copy's rename, with the size the journal gives it (-1: any).
struct CopyMove {
  std::string from, to;
  long long size = -1;
  bool replacing = false;  // what stands at to gives way (a leftover graphics copy)
};

// One entry's part of a wave: the renames of those of its copies still to go
// and, for an entry without a graphics copy reaching its number, the name of
// a leftover graphics copy there that must not pass for its own.
struct EntryMove {
  std::optional<CopyMove> plain, graphics;
  std::string leftover;
};

// Returns what wave w still has to do to the entries moving, after progress.
std::vector<EntryMove> MovesOfWave(const RenumberPlan& plan, int w, const Progress& plain, const Progress& graphics) {
  std::vector<EntryMove> moves;
  for (size_t k = 0; k < plan.moves.size(); ++k) {
    const Move& move = plan.moves[k];
    const bool staging = move.staged && w == 1;
    if (!staging && w != move.wave) continue;
    const bool plainToGo = staging ? !plain.left[k] : !plain.arrived[k];
    const bool graphicsToGo = move.graphics && (staging ? !graphics.left[k] : !graphics.arrived[k]);
    // Staging goes from the number to the staging names, the last step from where the copy waits to the new number.
    auto from = [&](bool copy) {
      return move.staged && !staging ? StagingName(move.from, copy) : CopyName(move.from, copy);
    };
    auto to = [&](bool copy) { return staging ? StagingName(move.from, copy) : CopyName(move.to, copy); };
    EntryMove entry;
    if (plainToGo) entry.plain = CopyMove{from(false), to(false), move.plainSize, false};
    if (graphicsToGo) entry.graphics = CopyMove{from(true), to(true), move.graphicsSize, !staging};
    if (!move.graphics && !staging) entry.leftover = GraphicsName(move.to);
    moves.push_back(std::move(entry));
  }
  return moves;
}

// Renames the copies of one entry where they stand, the plain copy only to a
// free name, the graphics copy over a leftover at a number (never at a
// staging name); when the graphics copy cannot follow, the plain copy goes
// back, so that the entry stays whole. Returns false when a rename failed.
bool MoveCopies(const EntryMove& move) {
  if (move.plain && Present(move.plain->from) && !RenameWithoutReplacing(move.plain->from, move.plain->to)) {
    NoteFileProblem("rename", move.plain->from + " to " + move.plain->to, errno);
    return false;
  }
  if (!move.leftover.empty() && Present(move.leftover) && !RemoveFile(move.leftover))
    NoteFileProblem("remove leftover", move.leftover, errno);
  if (!move.graphics || !Present(move.graphics->from)) return true;
  const CopyMove& graphics = *move.graphics;
  if (graphics.replacing ? RenameFile(graphics.from, graphics.to) : RenameWithoutReplacing(graphics.from, graphics.to))
    return true;
  NoteFileProblem("rename", graphics.from + " to " + graphics.to, errno);
  if (move.plain && Present(move.plain->to) && !RenameWithoutReplacing(move.plain->to, move.plain->from))
    NoteFileProblem("move back", move.plain->to + " to " + move.plain->from, errno);
  return false;
}

// Returns true when every copy still to be moved has, where it stands now,
// the size the journal gives it; notes the first that has not: the folder is
// then not what the journal was written for.
bool CopiesAsPlanned(const RenumberPlan& plan, const Progress& plain, const Progress& graphics) {
  for (int w = 1; w <= plan.waves; ++w)
    for (const EntryMove& move : MovesOfWave(plan, w, plain, graphics))
      for (const std::optional<CopyMove>* copy : {&move.plain, &move.graphics}) {
        if (!*copy) continue;
        const CopyMove& planned = **copy;
        if (planned.size < 0 || !Present(planned.from) || FileSize(planned.from) == planned.size) continue;
        NoteProblem("Renumbering journal " + JournalName() + " does not match " + planned.from +
                    ": entries left as they are");
        return false;
      }
  return true;
}

// Carries out what is left of plan, wave by wave, each made durable before
// the next; then removes the journal. Resuming, first checks the copies still
// to move against the journal. Returns false at the first step that fails.
bool CarryOutWaves(const RenumberPlan& plan, bool resuming) {
  const Progress plain = ProgressOf(plan, false, resuming), graphics = ProgressOf(plan, true, resuming);
  if (resuming && !CopiesAsPlanned(plan, plain, graphics)) return false;
  for (int w = 1; w <= plan.waves; ++w) {
    for (size_t i = 0; w == 1 && i < plan.removed.size(); ++i)
      if (!RemoveEntry(plan.removed[i], !plain.removed[i], !graphics.removed[i])) return false;
    for (const EntryMove& move : MovesOfWave(plan, w, plain, graphics))
      if (!MoveCopies(move)) return false;
    // On the disk before the next wave fills what this one emptied, and before the journal goes.
    if (!Synced()) return false;
  }
  return RemoveJournal();
}

// Shares plan's moves out with at most lastDirectAllowed waves of direct
// moves, setting each move's wave and staging and the plan's waves; returns
// how many entries are staged and how many waves there are.
std::pair<int, int> ScheduleWaves(RenumberPlan& plan, int lastDirectAllowed) {
  // The wave in which each number's names are emptied, 0 for those free already.
  std::vector<int> emptiedIn(static_cast<size_t>(HighestNumber(plan)) + 1);
  for (int n : plan.removed) emptiedIn[static_cast<size_t>(n)] = 1;
  int lastDirect = plan.removed.empty() ? 0 : 1, staged = 0;
  for (Move& move : plan.moves) {
    move.wave = emptiedIn[static_cast<size_t>(move.to)] + 1;
    move.staged = move.wave > lastDirectAllowed;
    staged += move.staged ? 1 : 0;
    if (!move.staged) lastDirect = std::max(lastDirect, move.wave);
    emptiedIn[static_cast<size_t>(move.from)] = move.staged ? 1 : move.wave;
  }
  const int landing = std::max(lastDirect, 1) + 1;
  for (Move& move : plan.moves)
    if (move.staged) move.wave = landing;
  plan.waves = staged > 0 ? landing : std::max(lastDirect, 1);
  return {staged, plan.waves};
}

// Shares plan out into waves: each entry moves in the wave after the one that
// empties its new number (1 for a number removed or staged from, 0 for one
// free already), or, past the waves allowed, is staged in wave 1 and moves in
// the wave after the last direct one. The waves allowed are those that cost
// least: a staged entry one rename of each copy more, a wave one sync more.
// Notes the copies' sizes as they stand.
void ShareOutInWaves(RenumberPlan& plan) {
  long long leastCost = -1;
  int best = 1;
  for (int allowed = 1; allowed <= kMostWavesOfDirectMoves; ++allowed) {
    const auto [staged, waves] = ScheduleWaves(plan, allowed);
    const long long cost = 2LL * staged + static_cast<long long>(waves) * kRenamesPerFolderSync;
    if (leastCost < 0 || cost < leastCost) {
      leastCost = cost;
      best = allowed;
    }
    // More waves allowed would change nothing: the longest chain fits.
    if (staged == 0) break;
  }
  ScheduleWaves(plan, best);
  for (Move& move : plan.moves) {
    move.plainSize = FileSize(PlainName(move.from));
    move.graphicsSize = move.graphics ? FileSize(GraphicsName(move.from)) : -1;
  }
}

// Returns true when the waves of plan never empty and fill one name in the
// same wave and lie within plan.waves: what the resumption relies on.
bool SoundWaves(const RenumberPlan& plan) {
  std::map<int, int> emptiedIn;
  for (int n : plan.removed) emptiedIn[n] = 1;
  for (const Move& move : plan.moves) {
    const auto emptied = emptiedIn.find(move.to);
    if (move.wave <= (emptied == emptiedIn.end() ? 0 : emptied->second) || move.wave > plan.waves ||
        (move.staged && move.wave < 2))
      return false;
    emptiedIn[move.from] = move.staged ? 1 : move.wave;
  }
  return plan.waves >= 1;
}

// Reads one step of a plan (a removal or a move, with waves when inWaves) into plan; false when it is none.
bool ReadStep(const std::vector<std::string_view>& words, bool inWaves, RenumberPlan& plan) {
  int n = 0, to = 0;
  if (words.size() == 2 && words[0] == "remove" && ReadNumber(words[1], n)) {
    // Removals all come first, ascending.
    if (!plan.moves.empty() || (!plan.removed.empty() && n <= plan.removed.back())) return false;
    plan.removed.push_back(n);
    return true;
  }
  if (words.size() < 4 || words[0] != "move" || !ReadNumber(words[1], n) || !ReadNumber(words[2], to) ||
      (words[3] != "both" && words[3] != "plain"))
    return false;
  Move move{n, to, words[3] == "both"};
  // The sizes, then "wave" or "staged" and the wave's number.
  const size_t sizes = move.graphics ? 2 : 1, length = inWaves ? 4 + sizes + 2 : 4;
  if (words.size() != length) return false;
  if (inWaves) {
    constexpr long long kUnknown = -1, kLargest = std::numeric_limits<long long>::max();
    if (!ReadNumber(words[4], move.plainSize, kUnknown, kLargest) ||
        (move.graphics && !ReadNumber(words[5], move.graphicsSize, kUnknown, kLargest)) ||
        (words[4 + sizes] != "wave" && words[4 + sizes] != "staged") || !ReadNumber(words[5 + sizes], move.wave))
      return false;
    move.staged = words[4 + sizes] == "staged";
  }
  // Downward only, in order: what the resumption relies on.
  if (to >= n || (!plan.moves.empty() && (n <= plan.moves.back().from || to <= plan.moves.back().to))) return false;
  if (std::binary_search(plan.removed.begin(), plan.removed.end(), n)) return false;
  plan.moves.push_back(move);
  return true;
}

}  // namespace

std::string JournalName() {
  if (!news.settings.HasConference(news.currentConference)) return {};
  return news.settings.Conference(news.currentConference).entryPrefix + ".JNL";
}

std::vector<std::string> JournalLines(const RenumberPlan& plan) {
  const bool inWaves = plan.waves > 0;
  std::vector<std::string> lines{inWaves ? kFirstLineInWaves : kFirstLine};
  if (inWaves) lines.push_back("waves " + std::to_string(plan.waves));
  for (int n : plan.removed) lines.push_back("remove " + std::to_string(n));
  for (const Move& move : plan.moves) {
    std::string line =
        "move " + std::to_string(move.from) + " " + std::to_string(move.to) + (move.graphics ? " both" : " plain");
    if (inWaves) {
      line += " " + std::to_string(move.plainSize);
      if (move.graphics) line += " " + std::to_string(move.graphicsSize);
      line += (move.staged ? " staged " : " wave ") + std::to_string(move.wave);
    }
    lines.push_back(line);
  }
  lines.push_back(kLastLine);
  return lines;
}

bool ParseJournal(const std::vector<std::string>& lines, RenumberPlan& plan) {
  if (lines.size() < 2 || (lines.front() != kFirstLine && lines.front() != kFirstLineInWaves) ||
      lines.back() != kLastLine)
    return false;
  const bool inWaves = lines.front() == kFirstLineInWaves;
  const auto end = lines.end() - 1;
  RenumberPlan read;
  auto line = lines.begin() + 1;
  if (inWaves) {
    const std::vector<std::string_view> words = line == end ? std::vector<std::string_view>() : Words(*line);
    if (words.size() != 2 || words[0] != "waves" || !ReadNumber(words[1], read.waves)) return false;
    ++line;
  }
  for (; line != end; ++line)
    if (!ReadStep(Words(*line), inWaves, read)) return false;
  if (inWaves && !SoundWaves(read)) return false;
  plan = std::move(read);
  return true;
}

bool CarryOutRenumbering(const RenumberPlan& given) {
  if (given.Empty()) return true;
  RenumberPlan plan = given;
  ShareOutInWaves(plan);
  const std::string name = JournalName();
  ReplacementFile journal;
  bool written = journal.Open(name);
  for (const std::string& line : JournalLines(plan)) written = written && journal.WriteLine(line);
  if (!written || !journal.Commit()) {
    NoteFileProblem("write renumbering journal", name, journal.Error());
    return false;
  }
  // On the disk before anything it plans: a removal there without it would hide the entries after it.
  return Synced() && CarryOutWaves(plan, false);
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
  const bool finished = plan.waves == 0 ? ResumeWithoutWaves(plan) : CarryOutWaves(plan, true);
  news.entryCount = CountEntries();
  // Still part-way: the entries stand in order up to the plan's highest number, some numbers empty.
  if (!finished) news.entryCount = std::max(news.entryCount, HighestNumber(plan));
  return finished;
}
