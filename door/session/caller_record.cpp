/*
 * Defines the door-wide host and caller values and joins host file paths.
 */
#include "door/session/caller_record.h"

std::string hostDirectory;
std::string bbsName;
int hostType = 0;
std::string sysopName;
std::string usersFile;
std::string lockDirectory;
CallerRecord callerRecord;

std::string HostFilePath(const std::string& name) { return hostDirectory + "/" + name; }
