#pragma once
// One writer per conference: an advisory lock on a file beside the entries
// (entry prefix + ".LCK"), held by the daily run and every door node while a
// conference's entries or NEWS files change. Within one run it may be taken
// again while held, so the steps that change a conference can each take it.
#include <string>

// How long a run waits for a conference that another run holds, in milliseconds.
constexpr int kConferenceBusyWaitMillis = 10 * 1000;

// Returns the lock file's name for the current conference: entry prefix + ".LCK".
std::string LockFileName();

class ConferenceLock {
 public:
  ConferenceLock() = default;
  ConferenceLock(const ConferenceLock&) = delete;
  ConferenceLock& operator=(const ConferenceLock&) = delete;
  ~ConferenceLock() { Release(); }

  // Takes the current conference's lock, waiting up to kConferenceBusyWaitMillis
  // while another run holds it; returns false when that run held it all along
  // (Busy() is then true) or the lock file cannot be had. Either is noted in fileProblems.
  bool Acquire();
  // Returns true when the last Acquire failed because another run held the lock.
  bool Busy() const { return busy_; }
  // Gives the lock up (the run's last hold on that conference lets it go).
  void Release();

 private:
  int held_ = -1;  // index into the run's table of held locks, -1 when none
  bool busy_ = false;
};

// Lets go every lock the run still holds, as the program starts: for between
// tests, when no ConferenceLock lives.
void ResetConferenceLocks();
