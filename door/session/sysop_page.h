#pragma once
// The caller's page for the sysop: about thirty seconds of dots (and the
// sysop's bell when the caller's record asks for it), answered by the sysop
// with Ctrl-F10, which opens a chat.

// Passes the page runs, one dot each, before the sysop counts as not in.
constexpr int kPagePasses = 30;

// Pages the sysop; returns when the page ran out (after the press-any-key
// prompt unless the caller is an expert), when Ctrl-K aborted it, or after
// the chat that answered it. May end the program (F8, idle, lost carrier).
void PageSysop();

// Rings the page's tones on the sysop's terminal: 15 pairs, each tone one
// clock tick (about 55 ms).
void PageTones();
