/*
 * Serves records from a 64 KiB window that restarts at whichever record falls outside it.
 */
#include "door/session/record_reader.h"

#include <unistd.h>

#include <algorithm>

std::span<char> RecordReader::Read(long long number, size_t wanted) {
  const long long offset = (number - 1) * kRecordBytes;
  if (offset < start_ || offset >= start_ + kRecordsPerRead * kRecordBytes) {
    const ssize_t got = pread(fd_, held_, sizeof held_, offset);
    start_ = offset;
    heldBytes_ = got > 0 ? static_cast<size_t>(got) : 0;
  }
  const size_t from = static_cast<size_t>(offset - start_);
  if (from >= heldBytes_) return {};
  return {held_ + from, std::min(wanted, heldBytes_ - from)};
}

// The window then ends at offset -1024, so even record 1 is read again.
void RecordReader::Forget() { start_ = kNothingHeld; }
