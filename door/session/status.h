#pragma once
// The sysop's two status lines at the bottom of the local screen (black on
// light grey): who is on line and since when, the key help, the caller's
// details, and the clock, refreshed at most once a minute.
#include <string>

// The three views of the status lines.
enum class StatusView { Normal, KeyHelp, CallerInformation };

// Returns line 24 or 25 of view, at most 80 columns, with clockText (HH:MM) as the time of day.
std::string StatusLine(StatusView view, int line, const std::string& clockText);

// Draws view on lines 24-25, black on light grey, and puts the local cursor back where it was; notes whether it is the
// normal view.
void DrawStatus(StatusView view);

// Arms the clock on the first call; later rewrites the time in columns 75-79 of
// the normal view when a minute has passed since its last refresh.
void RefreshClock();

// Returns true while the normal view is on the screen: only then does the clock refresh write.
bool StatusNormalShown();

// Returns true once the first key poll of the call has armed the clock.
bool StatusClockArmed();

// Puts the status lines' state back as the program starts it: no view drawn, the clock not armed.
void StatusReset();
