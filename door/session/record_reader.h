#pragma once
// A shown file's records of 1024 bytes, handed out from one read of many, so
// that a long display costs a system call per 64 KiB instead of per record.
#include <cstddef>
#include <span>

// The bytes of one record of a shown file.
constexpr long long kRecordBytes = 1024;

class RecordReader {
 public:
  // Reads from fd, which stays the caller's to close.
  explicit RecordReader(int fd) : fd_(fd) {}

  // Returns record number (from 1), at most wanted bytes of it, in place in the
  // reader's buffer (the display may overwrite its bytes); length 0 past the
  // file's end or when the read fails.
  std::span<char> Read(long long number, size_t wanted);

  // Forgets what was read, so a redisplay sees the file as it is now.
  void Forget();

 private:
  static constexpr long long kRecordsPerRead = 64;
  static constexpr long long kNothingHeld = -(kRecordsPerRead + 1) * kRecordBytes;

  int fd_;
  long long start_ = kNothingHeld;  // the file offset of held_[0]
  size_t heldBytes_ = 0;
  char held_[kRecordsPerRead * kRecordBytes];
};
