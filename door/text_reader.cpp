#include "door/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/files.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

// Returns true when the file holds a CR before its end or its Ctrl-Z; leaves the offset at 0.
bool HoldsCarriageReturn(int fd) {
  char chunk[8192];
  bool found = false;
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const void* cr = std::memchr(chunk, '\r', static_cast<size_t>(got));
    const void* eof = std::memchr(chunk, 26, static_cast<size_t>(got));
    if (cr && (!eof || cr < eof)) {
      found = true;
      break;
    }
    if (eof) break;
  }
  lseek(fd, 0, SEEK_SET);
  return found;
}

}  // namespace

TextLineReader::~TextLineReader() { Close(); }

bool TextLineReader::Open(const std::string& name) {
  Close();
  std::string path = FindExisting(name);
  if (path.empty()) return false;
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat info;
  if (fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
    Close();
    return false;
  }
  lineFeedEnds_ = !HoldsCarriageReturn(fd_);
  skipLineFeed_ = false;
  ended_ = false;
  buffer_.clear();
  position_ = 0;
  return true;
}

void TextLineReader::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  ended_ = true;
  buffer_.clear();
  position_ = 0;
}

int TextLineReader::Peek() {
  if (ended_) return -1;
  if (position_ >= buffer_.size()) {
    buffer_.resize(kChunk);
    ssize_t got;
    do got = read(fd_, buffer_.data(), kChunk);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
      buffer_.clear();
      position_ = 0;
      ended_ = true;
      return -1;
    }
    buffer_.resize(static_cast<size_t>(got));
    position_ = 0;
  }
  unsigned char byte = static_cast<unsigned char>(buffer_[position_]);
  if (byte == 26) {
    ended_ = true;
    return -1;
  }
  return byte;
}

void TextLineReader::SkipLineFeedAfterCr() {
  if (!skipLineFeed_) return;
  // NULs are not there for the reader, so an LF behind them still belongs to the CR.
  for (int byte = Peek(); byte == 0; byte = Peek()) ++position_;
  if (Peek() == '\n') ++position_;
  skipLineFeed_ = false;
}

bool TextLineReader::AtEnd() {
  SkipLineFeedAfterCr();
  return Peek() < 0;
}

bool TextLineReader::ReadLine(std::string& line) {
  line.clear();
  if (AtEnd()) return false;
  const char lineEnd = lineFeedEnds_ ? '\n' : '\r';
  bool afterLoneLineFeed = false;
  for (;;) {
    if (position_ >= buffer_.size() && Peek() < 0) return true;
    if (ended_) return true;
    // Take the run of ordinary bytes at once; the rules only concern a few bytes.
    const char* start = buffer_.data() + position_;
    size_t left = buffer_.size() - position_;
    size_t run = 0;
    while (run < left) {
      char c = start[run];
      if (c == '\r' || c == '\n' || c == 0 || c == 26) break;
      ++run;
    }
    if (run > 0) {
      line.append(start, run);
      position_ += run;
      afterLoneLineFeed = false;
      continue;
    }
    int byte = Peek();
    if (byte < 0) return true;
    ++position_;
    if (byte == 0) continue;
    if (byte == lineEnd && !(byte == '\r' && afterLoneLineFeed)) {
      skipLineFeed_ = !lineFeedEnds_;
      return true;
    }
    // A lone LF stays in the line, and so does a CR right after it.
    line += static_cast<char>(byte);
    afterLoneLineFeed = byte == '\n';
  }
}
