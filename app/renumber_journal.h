#pragma once
// Renumbering that neither a kill nor a power loss can break. Before the
// entries of the current conference change, the plan (which numbers go, which
// entries move where) is written crash-safely beside them as the journal,
// entry prefix + ".JNL", and made durable; it is carried out in waves: the
// removals first, then the moves, no name emptied and filled within one wave,
// each wave made durable (a sync of the folder) before the next begins. A long
// chain of moves, each into the number the one before emptied, goes in part
// through staging names (journal + "." + NNN and journal + ".G" + NNN). The
// journal is removed when all is done. A run that finds one finishes it first:
// what each step left is read from the names as they stand (what fills an
// emptied number comes from a higher one), and only copies of the sizes the
// journal holds are moved, so the numbering is whole again and every entry's
// two copies stand under one number. A journal of an older run (no waves) is
// finished as that run would have, each move made durable before the next.
// The caller holds the conference's lock. Failures go to fileProblems.
#include <string>
#include <vector>

struct RenumberPlan {
  // An entry moving to a lower number, both copies together.
  struct Move {
    int from = 0;
    int to = 0;
    bool graphics = false;  // the entry had a graphics copy when the plan was made
    // The copies' sizes when the plan was made, -1 when not known: a resumed
    // renumbering moves no copy of another size.
    long long plainSize = -1;
    long long graphicsSize = -1;
    // The wave in which the entry reaches its new number; 0 in a plan without waves.
    int wave = 0;
    bool staged = false;  // it waits under its staging names from wave 1 until its wave
    bool operator==(const Move&) const = default;
  };
  // Expired entries, ascending: both copies are removed, in wave 1, before anything moves in.
  std::vector<int> removed;
  // Ascending in from and to; each to is free by the time its move comes.
  std::vector<Move> moves;
  // How many waves it is carried out in; 0 for a plan without waves, as an older run wrote it.
  int waves = 0;
  bool Empty() const { return removed.empty() && moves.empty(); }
  bool operator==(const RenumberPlan&) const = default;
};

// Returns the journal's name for the current conference: entry prefix + ".JNL".
std::string JournalName();

// Returns the journal's lines for plan (without waves: as an older run wrote them).
std::vector<std::string> JournalLines(const RenumberPlan& plan);

// Reads a journal's lines into plan; false when they are not a whole, sound journal.
bool ParseJournal(const std::vector<std::string>& lines, RenumberPlan& plan);

// Shares plan out into waves, with the copies' sizes as they stand; then
// writes it as the journal, carries it out and removes the journal; an empty
// plan writes nothing. Returns false when a step failed: the journal then
// stays, and every entry stands whole at its old or its new number (or, past
// the first wave, under its staging names, for the next run to finish).
bool CarryOutRenumbering(const RenumberPlan& given);

// Finishes the renumbering of a journal that a stopped run left, and sets the
// entry count afresh when there was one. Returns true when the conference is
// whole: no journal, or one now finished; false when a step failed again or
// the journal cannot be read (left in place, nothing changed).
bool FinishInterruptedRenumbering();
