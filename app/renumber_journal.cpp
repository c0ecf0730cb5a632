#include "app/renumber_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <map>
#include <optional>

#include "app/entry_store.h"
#include "app/news_state.h"
#include "door/system/files.h"
#include "door/system/text_reader.h"

namespace {

// The first line of a journal without waves, as older runs wrote it.
const char* const kFirstLine = "Noticor renumbering journal";
const char* const kFirstLineInWaves = "Noticor renumbering journal, in waves";
const char* const kLastLine = "end";
// No conference comes near this many entries; a larger number is no journal of ours.
constexpr int kHighestNumber = 999999;
// A chain of moves, each into the number the one before emptied, needs a wave
// per link. Past this many waves an entry waits under its staging names from
// the first wave on instead: one rename more for it, and no further wave.
constexpr int kWavesOfDirectMoves = 4;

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

// Returns the line that notes the end of wave w in the journal.
std::string WaveDoneLine(int w) { return "wave " + std::to_string(w) + " done"; }

// Returns the name under which a copy of entry n waits while it is staged.
std::string StagingName(int n, bool graphics) { return JournalName() + (graphics ? ".G" : ".") + EntryNumberText(n); }

// Makes the changes so far in the entries' folder durable; false (noted) when that fails.
bool Synced() {
  if (SyncFolderOf(JournalName())) return true;
  NoteFileProblem("sync the folder of", JournalName(), errno);
  return false;
}

// Removes both copies of entry n where they stand. Returns false when the
// plain copy stays: a move into n would then find it in the way.
bool RemoveEntry(int n) {
  const std::string plain = PlainName(n), graphics = GraphicsName(n);
  if (Present(plain) && !RemoveFile(plain)) {
    NoteFileProblem("remove", plain, errno);
    return false;
  }
  // Left standing, it is in the way of the graphics copy of an entry moving in.
  if (Present(graphics) && !RemoveFile(graphics)) NoteFileProblem("remove", graphics, errno);
  return true;
}

bool RemoveJournal() {
  const std::string journal = JournalName();
  if (!Present(journal) || RemoveFile(journal)) return true;
  // While it stands, a later run would take the numbers for a plan not yet carried out.
  NoteFileProblem("remove renumbering journal", journal, errno);
  return false;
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

// One copy's rename in a wave, with the size the journal gives it (-1: any).
struct CopyMove {
  std::string from, to;
  long long size = -1;
  bool replacing = false;  // what stands at to gives way (a leftover graphics copy)
};

// One entry's part of a wave: its plain copy's rename and its graphics
// copy's, when it has one; else, moving to its new number, the name of a
// leftover graphics copy there that must not pass for its own.
struct EntryMove {
  CopyMove plain;
  std::optional<CopyMove> graphics;
  std::string leftover;
};

// What one wave does: the removals (wave 1 only), then the entries' renames.
struct Wave {
  std::vector<int> removed;
  std::vector<EntryMove> moves;
};

// Returns the waves of plan, indexed by their number from 1.
std::vector<Wave> WavesOf(const RenumberPlan& plan) {
  std::vector<Wave> waves(static_cast<size_t>(plan.waves) + 1);
  if (plan.waves > 0) waves[1].removed = plan.removed;
  for (const Move& move : plan.moves) {
    auto entryMove = [&](const std::string& plainFrom, const std::string& plainTo, const std::string& graphicsFrom,
                         const std::string& graphicsTo, bool toNumber) {
      EntryMove step{{plainFrom, plainTo, move.plainSize, false}, std::nullopt, {}};
      if (move.graphics) step.graphics = CopyMove{graphicsFrom, graphicsTo, move.graphicsSize, toNumber};
      else if (toNumber) step.leftover = graphicsTo;
      return step;
    };
    const std::string plain = PlainName(move.from), graphics = GraphicsName(move.from);
    if (!move.staged) {
      waves[static_cast<size_t>(move.wave)].moves.push_back(
          entryMove(plain, PlainName(move.to), graphics, GraphicsName(move.to), true));
      continue;
    }
    const std::string plainStaged = StagingName(move.from, false), graphicsStaged = StagingName(move.from, true);
    waves[1].moves.push_back(entryMove(plain, plainStaged, graphics, graphicsStaged, false));
    waves[static_cast<size_t>(move.wave)].moves.push_back(
        entryMove(plainStaged, PlainName(move.to), graphicsStaged, GraphicsName(move.to), true));
  }
  return waves;
}

// Renames the copies of one entry where they stand, the plain copy only to a
// free name, the graphics copy over a leftover at a number (never at a
// staging name); when the graphics copy cannot follow, the plain copy goes
// back, so that the entry stays whole. Returns false when a rename failed.
bool MoveCopies(const EntryMove& move) {
  const CopyMove& plain = move.plain;
  if (Present(plain.from) && !RenameWithoutReplacing(plain.from, plain.to)) {
    NoteFileProblem("rename", plain.from + " to " + plain.to, errno);
    return false;
  }
  if (!move.leftover.empty() && Present(move.leftover) && !RemoveFile(move.leftover))
    NoteFileProblem("remove leftover", move.leftover, errno);
  if (!move.graphics || !Present(move.graphics->from)) return true;
  const CopyMove& graphics = *move.graphics;
  if (graphics.replacing ? RenameFile(graphics.from, graphics.to) : RenameWithoutReplacing(graphics.from, graphics.to))
    return true;
  NoteFileProblem("rename", graphics.from + " to " + graphics.to, errno);
  if (Present(plain.to) && !RenameWithoutReplacing(plain.to, plain.from))
    NoteFileProblem("move back", plain.to + " to " + plain.from, errno);
  return false;
}

// Returns true when every copy that the waves from first on will move has,
// where it stands now, the size the journal gives it; notes the first that has
// not: the folder is then not what the journal was written for.
bool CopiesAsPlanned(const std::vector<Wave>& waves, int first) {
  for (size_t w = static_cast<size_t>(first); w < waves.size(); ++w)
    for (const EntryMove& move : waves[w].moves)
      for (const CopyMove* copy : {&move.plain, move.graphics ? &*move.graphics : nullptr}) {
        if (!copy || copy->size < 0 || !Present(copy->from) || FileSize(copy->from) == copy->size) continue;
        NoteProblem("Renumbering journal " + JournalName() + " does not match " + copy->from +
                    ": entries left as they are");
        return false;
      }
  return true;
}

// Carries out the waves of plan after the first wavesDone, each made durable
// and noted in the journal before the next, then removes the journal. Returns
// false at the first step that fails.
bool CarryOutWaves(const RenumberPlan& plan, int wavesDone) {
  const std::vector<Wave> waves = WavesOf(plan);
  const std::string journal = JournalName();
  for (int w = wavesDone + 1; w <= plan.waves; ++w) {
    const Wave& wave = waves[static_cast<size_t>(w)];
    for (int n : wave.removed)
      if (!RemoveEntry(n)) return false;
    for (const EntryMove& move : wave.moves)
      if (!MoveCopies(move)) return false;
    // On the disk before the next wave fills what this one emptied, and before the journal goes.
    if (!Synced()) return false;
    if (w < plan.waves && !AppendDurably(journal, WaveDoneLine(w) + "\r\n")) {
      NoteFileProblem("write renumbering journal", journal, errno);
      return false;
    }
  }
  return RemoveJournal();
}

// Shares plan out into waves: each entry moves in the wave after the one that
// empties its new number (1 for a number removed or staged from, 0 for one
// free already), or, past kWavesOfDirectMoves, is staged in wave 1 and moves
// in the wave after the last direct one. Notes the copies' sizes as they stand.
void ShareOutInWaves(RenumberPlan& plan) {
  // The wave in which each number's names are emptied.
  std::map<int, int> emptiedIn;
  for (int n : plan.removed) emptiedIn[n] = 1;
  int lastDirect = plan.removed.empty() ? 0 : 1;
  bool anyStaged = false;
  for (Move& move : plan.moves) {
    move.plainSize = FileSize(PlainName(move.from));
    move.graphicsSize = move.graphics ? FileSize(GraphicsName(move.from)) : -1;
    const auto emptied = emptiedIn.find(move.to);
    move.wave = (emptied == emptiedIn.end() ? 0 : emptied->second) + 1;
    move.staged = move.wave > kWavesOfDirectMoves;
    anyStaged = anyStaged || move.staged;
    if (!move.staged) lastDirect = std::max(lastDirect, move.wave);
    emptiedIn[move.from] = move.staged ? 1 : move.wave;
  }
  const int landing = std::max(lastDirect, 1) + 1;
  for (Move& move : plan.moves)
    if (move.staged) move.wave = landing;
  plan.waves = anyStaged ? landing : std::max(lastDirect, 1);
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
  const bool inWaves = plan.waves > 0;
  std::vector<std::string> lines{inWaves ? kFirstLineInWaves : kFirstLine};
  if (inWaves) lines.push_back("waves " + std::to_string(plan.waves));
  for (int n : plan.removed) lines.push_back("remove " + std::to_string(n));
  for (const Move& move : plan.moves) {
    std::string line = "move " + std::to_string(move.from) + " " + std::to_string(move.to) +
                       (move.graphics ? " both" : " plain");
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

bool ParseJournal(const std::vector<std::string>& lines, RenumberPlan& plan, int* wavesDone) {
  if (lines.empty() || (lines.front() != kFirstLine && lines.front() != kFirstLineInWaves)) return false;
  const bool inWaves = lines.front() == kFirstLineInWaves;
  const auto end = std::find(lines.begin(), lines.end(), kLastLine);
  if (end == lines.end()) return false;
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
  // After the plan, the waves done, in order; a last line cut short by a power loss counts as not written.
  int done = 0;
  for (line = end + 1; line != lines.end(); ++line) {
    const std::string expected = WaveDoneLine(done + 1);
    if (inWaves && *line == expected && done + 1 <= read.waves) ++done;
    else if (!(inWaves && line + 1 == lines.end() && expected.starts_with(*line))) return false;
  }
  plan = std::move(read);
  if (wavesDone) *wavesDone = done;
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
  return Synced() && CarryOutWaves(plan, 0);
}

bool FinishInterruptedRenumbering() {
  const std::string name = JournalName();
  if (name.empty() || !Present(name)) return true;
  TextLineReader file;
  std::vector<std::string> lines;
  bool read = file.Open(name);
  for (std::string line; read && file.ReadLine(line);) lines.push_back(line);
  RenumberPlan plan;
  int wavesDone = 0;
  if (!read || !ParseJournal(lines, plan, &wavesDone)) {
    NoteProblem("Renumbering journal " + name + " cannot be read: entries left as they are");
    return false;
  }
  const bool finished = plan.waves == 0
                            ? ResumeWithoutWaves(plan)
                            : CopiesAsPlanned(WavesOf(plan), wavesDone + 1) && CarryOutWaves(plan, wavesDone);
  news.entryCount = CountEntries();
  // Still part-way: the entries stand in order up to the plan's highest number, some numbers empty.
  if (!finished) news.entryCount = std::max(news.entryCount, HighestNumber(plan));
  return finished;
}
