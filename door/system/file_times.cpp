/*
 * Reads and sets a file's last-write time through an open descriptor, converting between the
 * system's seconds and local calendar fields. Only reading clamps the year.
 */
#include "door/system/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "door/system/file_changes.h"
#include "door/system/file_operations.h"

void FileGetTime(const std::string& name, FileTime& time) {
  int fd = OpenRegularFile(name, O_RDONLY);
  struct stat info;
  bool found = fd >= 0 && SystemCall(fstat(fd, &info)) == 0;
  if (fd >= 0) SystemCall(close(fd));
  if (!found) {
    time.year = -1;
    return;
  }
  tm local{};
  localtime_r(&info.st_mtim.tv_sec, &local);
  int year = local.tm_year + 1900;
  // Times outside the range take its nearest end: a file from 1975 reads as midnight on 1 January
  // 1980.
  if (year < 1980) {
    time = {1980, 1, 1, 0, 0, 0};
    return;
  }
  if (year > 2107) {
    time = {2107, 12, 31, 23, 59, 58};
    return;
  }
  time = {year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec / 2 * 2};
}

void FileSetTime(const std::string& name, int year, int month, int day, int hour, int minute, int second) {
  std::string path;
  int fd = OpenRegularFileAt(name, O_RDWR, path);
  if (fd < 0) return;
  tm local{};
  local.tm_year = (year == 0 ? 1980 : year) - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second / 2 * 2;
  // Has mktime work out whether daylight saving applies on that date; 0 would claim standard time.
  local.tm_isdst = -1;
  timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the last-access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  // Fields out of range carry over: 31 April becomes 1 May.
  times[1].tv_sec = mktime(&local);
  times[1].tv_nsec = 0;
  Reported(SystemCall(futimens(fd, times)),
           [&] { return FileChange{.kind = FileChange::Kind::SetTime, .path = path, .time = times[1].tv_sec}; });
  SystemCall(close(fd));
}
