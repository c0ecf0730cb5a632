#pragma once
// This program's temporary files, and the ones a run that is gone left behind.
#include <string>
#include <string_view>

// Removes the temporary files that a run which is gone left in folder (empty:
// the current one): this program's name pattern, untouched for ten minutes.
void RemoveLeftoverTemporaries(const std::string& folder);

// For the units of door/system:

// The mark of this program's temporary files: the prefix, then mkostemp's six characters.
inline constexpr std::string_view kTemporaryPrefix = ".noticor-";

// Removes the leftovers of folder (with its trailing "/", or empty) the first
// time this run names that folder, from its index when one is kept: the folder
// is then not read a second time.
void RemoveLeftoversOnce(const std::string& folder);

// Forgets which folders this run has swept, as the program starts.
void TemporariesReset();
