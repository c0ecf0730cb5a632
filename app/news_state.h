#pragma once
// The application's state for this run that several of its units share.
#include <string>
#include <vector>

#include "app/configuration.h"

// What the news application works with.
struct NewsState {
  // The colours, default style and conference table of the configuration file.
  NewsSettings settings;
  // The configuration file this run read, as named on the command line.
  std::string configurationName;
  // The conference the entry store works on, 1 to the table's count (0 before one is chosen).
  int currentConference = 0;
  // The current conference's entry count: the highest number of the unbroken run from 1.
  int entryCount = 0;
  // The file operations that failed since the list was last cleared, one line
  // each naming the file and what failed; only the first 100 are kept.
  std::vector<std::string> fileProblems;
};

// The application of this run.
extern NewsState news;

// Puts the shared state back as the program starts it.
void ResetNewsState();
