#pragma once
// The check run: the configuration file read as the interactive and the
// nightly runs read it, and every problem in it that the sysop can mend,
// told before a caller or the nightly event meets it.
#include <string>
#include <vector>

#include "app/configuration.h"

// Returns the problems of configuration, as read from the file named name,
// one line each ("name:line: what is wrong"), in the order of the lines they
// concern; none when it is fine. Looks at the folders and host files it
// names; writes nothing and takes no lock.
std::vector<std::string> ConfigurationProblems(const std::string& name, const Configuration& configuration);

// Reads the configuration file name and prints its problems on standard
// output, or one line saying that it is fine; returns 1 when it has any or
// cannot be read, else 0.
int CheckConfiguration(const std::string& name);
