#pragma once
// File times as DOS keeps them: a last-write date and time at two-second
// resolution, in the years 1980-2107.
#include <string>

// A file's last-write date and time; year -1 when no file was found.
struct FileTime {
  int year = -1, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Sets time to name's last-write date and time (seconds even, years 1980-2107);
// when no regular file of that name can be opened sets only year to -1, leaving the rest unchanged.
void FileGetTime(const std::string& name, FileTime& time);

// Sets name's last-write date and time (a year of 0 means 1980, an odd second
// drops to the even one below); does nothing when name cannot be opened for reading and writing.
void FileSetTime(const std::string& name, int year, int month, int day, int hour, int minute, int second);
