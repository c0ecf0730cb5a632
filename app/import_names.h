#pragma once
// Which files a name typed for an import may read. The sysop in local mode may
// read any file; a remote caller only files directly in the door's directory
// or the current conference's entry directory, and none of the host's files
// or the configuration file.
#include <string>

// Returns true when import names are confined: every host type but local mode.
bool ImportNamesConfined();

// Returns the path to read for the typed name (matched case-insensitively
// when not found exactly); empty when it names no readable regular file or,
// confined, after "..", links and case are resolved lies outside the two
// directories or is a host file or the configuration file.
std::string ImportablePath(const std::string& typed);
