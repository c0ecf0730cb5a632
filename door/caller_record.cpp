/*
 * Holds the single definitions of these globals, empty or 0 until assigned.
 */
#include "door/caller_record.h"

std::string hostDirectory;
std::string bbsName;
int hostType = 0;
