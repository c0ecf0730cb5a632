#pragma once
// The door-wide values that describe the host and the caller.
#include <string>

// The directory of the host's files: configuration line 1, not trimmed.
extern std::string hostDirectory;
// The bulletin board's name, shown when the caller leaves: configuration line 2.
extern std::string bbsName;
// 0 = GAP, 1 = PCBoard, 2 = local mode: configuration line 3.
extern int hostType;
