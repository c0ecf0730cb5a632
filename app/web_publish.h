#pragma once
// The nightly run's web output, in the folder that --web names: for each
// conference without a password a page of its graphics NEWS file and an Atom
// feed of its entries, an index of them and one stylesheet. A conference with
// a password appears nowhere in the folder. Every file is replaced crash-safely;
// failed file operations go to fileProblems and leave the old files as they were.
#include <cstdint>
#include <string>

#include "app/web_options.h"

// What the index shows of a conference whose pages this run wrote. Plain
// numbers, so that it crosses from a worker process to the run as it stands.
struct WebIndexRow {
  int32_t written = 0;  // 1 when this run wrote the conference's page and feed
  int32_t entries = 0;
  int32_t year = 0, month = 0, day = 0;  // the newest entry's date; year 0 without entries
  int32_t offsetMinutes = 0;
};

// Starts this run's web output when SetWebOptions asked for it: the folder made
// when missing, each published conference's file name chosen, the stylesheet
// written, the files of conferences no longer published removed and the
// index written without them. board is the board's name. Without a folder asked for it does nothing.
void StartWebOutput(const std::string& board);

// Returns true while this run writes web output (started, its folder usable).
bool WebOutputOn();

// Returns true when the web output is on and conference n has no password.
bool WebConferencePublished(int n);

// While one lives around the rebuilding of the current conference's NEWS
// files, a conference that is published has its page and feed written from
// what the build reads and writes (read once for all), and synced with the
// NEWS files. They stay in place of nothing until PublishWebPages; without it, they are dropped.
class WebPagesDuringBuild {
 public:
  WebPagesDuringBuild();
  WebPagesDuringBuild(const WebPagesDuringBuild&) = delete;
  WebPagesDuringBuild& operator=(const WebPagesDuringBuild&) = delete;
  ~WebPagesDuringBuild();
};

// Puts the current conference's page and feed in place, both or neither;
// does nothing for one that is not published. For right after its NEWS files
// were rebuilt inside a WebPagesDuringBuild, under its lock: the page shows
// the graphics NEWS file as written.
void PublishWebPages();

// Returns the index row of conference n as this process knows it.
WebIndexRow WebIndexRowOf(int n);

// Takes the index row of conference n from the worker process that wrote its pages.
void NoteWebIndexRow(int n, const WebIndexRow& row);

// Writes the index: every published conference in the configuration's order,
// with this run's row where it wrote the pages, else the row of the index
// before when there was one (its pages stayed as they were).
void FinishWebOutput();

// Puts the web output back as the program starts: no options, nothing started.
void ResetWebOutput();

// Takes the folder and address this run's web output is to use (an empty
// folder: none); they hold until the next call or ResetWebOutput.
void SetWebOptions(const WebOptions& options);
