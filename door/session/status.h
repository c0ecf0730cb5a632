#pragma once
// The sysop's two status lines at the bottom of the local screen (black on
// light grey): who is on line and since when, the key help, the caller's
// details, and the clock, refreshed at most once a minute.
#include <cstdint>
#include <string>

// The three views of the status lines.
enum class StatusView { Normal, KeyHelp, CallerInformation };

// The normal view is on the screen: only then does the clock refresh write.
extern bool statusNormal;
// The first key poll of the call has armed the clock.
extern bool clockArmed;
// The seconds value of the clock's last refresh.
extern int32_t clockStamp;

// Returns line 24 or 25 of view, at most 80 columns, with clockText (HH:MM) as the time of day.
std::string StatusLine(StatusView view, int line, const std::string& clockText);

// Draws view on lines 24-25, black on light grey, and puts the local cursor back where it was.
void DrawStatus(StatusView view);

// Arms the clock on the first call; later rewrites the time in columns 75-79 of
// the normal view when a minute has passed since its last refresh.
void RefreshClock();

// Throws the caller back to the board: "Returning You To The BBS", a 2-second
// pause, then the door exit. Never returns.
[[noreturn]] void Twit();
