#pragma once
// The start of an interactive run: the host lines at the head of the configuration file.
#include <string>

#include "door/text_reader.h"

// The configuration file, left open at line 4 by ReadHostLines for the application.
extern TextLineReader configurationFile;

// Opens the configuration file and reads its three host lines into
// hostDirectory, bbsName and hostType, leaving the file open at line 4.
// When the file cannot be read, shows "Could Not Read " + name, pauses 5
// seconds and ends the program.
void ReadHostLines(const std::string& name);
