#pragma once
// The news entries of the current conference: numbered pairs of files (plain
// copy and graphics copy), their expiration stamps and the one date test.
#include <string>

// The store works on news.currentConference, whose entry count is news.entryCount.

// Adds line to fileProblems (only the first 100 are kept).
void NoteProblem(const std::string& line);

// Adds "Cannot " + what + " " + name + ": " + the text of error to fileProblems.
void NoteFileProblem(const std::string& what, const std::string& name, int error);

// Returns n as an entry number: zero-padded to three digits, longer numbers unpadded.
std::string EntryNumberText(int n);

// Returns the plain copy's name of entry n of the current conference (prefix + "." + NNN).
std::string PlainName(int n);

// Returns the graphics copy's name of entry n of the current conference (prefix + "G." + NNN).
std::string GraphicsName(int n);

// Returns the number of entries 1, 2, ... whose plain copies stand as files,
// readable or not, stopping at the first number that has none.
int CountEntries();

// The highest entry number: three digits in the file extension.
constexpr int kMostEntries = 999;

// Returns the first number from first up to 999 under which no plain copy
// stands (in any case); 0 when every number is taken. The number is only
// claimed when the plain copy takes that name without replacing (CommitClaim).
int FreeEntryNumber(int first);

// Returns line 1 (the expiration stamp) of entry n's plain copy; empty when it cannot be read.
std::string ReadStamp(int n);

// Returns a date as MM-DD-YY (month and day with leading zeros, the year's last two digits).
std::string DateStamp(int year, int month, int day);

// Returns today's date from the clock as MM-DD-YY.
std::string TodayStamp();

// Returns true when stamp lies before today: "00-00-00" never does; year,
// month and day are read by position and compared as numbers, years without a century.
bool StampIsPast(const std::string& stamp);
