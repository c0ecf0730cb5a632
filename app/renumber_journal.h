#pragma once
// Renumbering that a killed run cannot break. Before the entries of the
// current conference change, the plan (which numbers go, which entries move
// where) is written crash-safely beside them as the journal, entry prefix +
// ".JNL"; it is carried out step by step, every step safe to redo, and
// removed when done. A run that finds a journal finishes it first, so the
// numbering is whole again and every entry's two copies stand under one number.
// The caller holds the conference's lock. Failures go to fileProblems.
#include <string>
#include <vector>

struct RenumberPlan {
  // An entry moving to a lower number, both copies together.
  struct Move {
    int from = 0;
    int to = 0;
    bool graphics = false;  // the entry had a graphics copy when the plan was made
    bool operator==(const Move&) const = default;
  };
  // Expired entries, ascending: both copies are removed, before anything moves.
  std::vector<int> removed;
  // Ascending in from and to; each to is free by the time its move comes.
  std::vector<Move> moves;
  bool Empty() const { return removed.empty() && moves.empty(); }
  bool operator==(const RenumberPlan&) const = default;
};

// Returns the journal's name for the current conference: entry prefix + ".JNL".
std::string JournalName();

// Returns the journal's lines for plan.
std::vector<std::string> JournalLines(const RenumberPlan& plan);

// Reads a journal's lines into plan; false when they are not a whole, sound journal.
bool ParseJournal(const std::vector<std::string>& lines, RenumberPlan& plan);

// Writes plan as the journal, carries it out and removes the journal; an empty
// plan writes nothing. Returns false when a step failed: the journal then
// stays, and every entry stands whole at its old or its new number.
bool CarryOutRenumbering(const RenumberPlan& plan);

// Finishes the renumbering of a journal that a stopped run left, and sets the
// entry count afresh when there was one. Returns true when the conference is
// whole: no journal, or one now finished; false when a step failed again or
// the journal cannot be read (left in place, nothing changed).
bool FinishInterruptedRenumbering();
