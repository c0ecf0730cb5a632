#include "door/system/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/system/file_changes.h"
#include "door/system/file_operations.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

// Returns the result of read(2), retried when a signal interrupts it.
ssize_t ReadSome(int fd, char* into, size_t size) {
  ssize_t got;
  do got = SystemCall(read(fd, into, size));
  while (got < 0 && errno == EINTR);
  return got;
}

// Returns true when the file holds a CR before its end or its Ctrl-Z, reading
// from offset on without moving the file's offset; a failed read sets error.
bool HoldsCarriageReturnFrom(int fd, off_t offset, int& error) {
  char chunk[8192];
  for (;;) {
    ReportSystemCall();
    ssize_t got = pread(fd, chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) return false;
    const void* cr = std::memchr(chunk, '\r', static_cast<size_t>(got));
    const void* eof = std::memchr(chunk, 26, static_cast<size_t>(got));
    if (cr && (!eof || cr < eof)) return true;
    if (eof) return false;
    offset += got;
  }
}

}  // namespace

int LineEndTally::FirstOtherLine() const {
  // The kinds' first lines, in order: the second of them is the first line that ends otherwise.
  int first = 0, second = 0;
  for (int line : firstLine) {
    if (line == 0) continue;
    if (first == 0 || line < first) {
      second = first;
      first = line;
    } else if (second == 0 || line < second) {
      second = line;
    }
  }
  return second;
}

const char* LineEndName(LineEnd kind) {
  static const char* const kNames[kLineEndKinds] = {"CR LF", "LF", "CR"};
  return kNames[static_cast<int>(kind)];
}

TextLineReader::~TextLineReader() { Close(); }

bool TextLineReader::NotFound() const { return fd_ < 0 && error_ != 0 && MeansNoFile(error_); }

bool TextLineReader::Open(const std::string& name, LineEnds rule) {
  Close();
  error_ = 0;
  rule_ = rule;
  tally_ = {};
  linesEnded_ = 0;
  fd_ = OpenListedFile(name);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  confirmed_ = false;
  if (!chunk_) chunk_.reset(new char[kChunk]);
  skipLineFeed_ = false;
  ended_ = false;
  lastLineEnded_ = false;
  position_ = 0;
  // The first chunk tells the line end of nearly every file; a longer file
  // without a CR in it is searched on from there.
  ssize_t got = ReadSome(fd_, chunk_.get(), kChunk);
  if (got < 0) {
    // Opened but not read: no file to take lines from, and not an empty one either.
    error_ = errno;
    Close();
    return false;
  }
  filled_ = static_cast<size_t>(got);
  readSoFar_ = static_cast<long long>(filled_);
  const void* cr = std::memchr(chunk_.get(), '\r', filled_);
  const void* eof = std::memchr(chunk_.get(), 26, filled_);
  // Under the rule that takes every line end alike, the file's kind does not matter.
  if (rule_ == LineEnds::Any) lineFeedEnds_ = false;
  else if (cr || eof) lineFeedEnds_ = !(cr && (!eof || cr < eof));
  else lineFeedEnds_ = !(ConfirmFile() && HoldsCarriageReturnFrom(fd_, static_cast<off_t>(filled_), error_));
  if (filled_ == 0) ended_ = true;
  return true;
}

bool TextLineReader::ConfirmFile() {
  if (confirmed_) return sizeAtOpen_ >= 0;
  confirmed_ = true;
  struct stat info;
  ReportSystemCall();
  if (fstat(fd_, &info) != 0) {
    error_ = errno;
    sizeAtOpen_ = -1;
    return false;
  }
  // Something other than a file took the name just before it was opened: no more of it is read.
  sizeAtOpen_ = S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1;
  return sizeAtOpen_ >= 0;
}

void TextLineReader::Close() {
  if (fd_ >= 0) {
    ReportSystemCall();
    close(fd_);
  }
  fd_ = -1;
  ended_ = true;
  lastLineEnded_ = false;
  filled_ = 0;
  position_ = 0;
}

int TextLineReader::Peek() {
  if (ended_) return -1;
  if (position_ >= filled_) {
    // Read no further than the file was long when it was looked at: a file
    // then costs no call that only finds its end.
    const bool more = ConfirmFile() && readSoFar_ < sizeAtOpen_;
    ssize_t got = more ? ReadSome(fd_, chunk_.get(), kChunk) : 0;
    if (got < 0) error_ = errno;
    position_ = 0;
    filled_ = got > 0 ? static_cast<size_t>(got) : 0;
    readSoFar_ += static_cast<long long>(filled_);
    if (filled_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  unsigned char byte = static_cast<unsigned char>(chunk_[position_]);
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
  const bool lineFeed = Peek() == '\n';
  if (lineFeed) ++position_;
  skipLineFeed_ = false;
  Tally(lineFeed ? LineEnd::CrLf : LineEnd::CarriageReturn, linesEnded_);
}

void TextLineReader::Tally(LineEnd kind, int number) {
  const int index = static_cast<int>(kind);
  if (tally_.lines[index]++ == 0) tally_.firstLine[index] = number;
}

const LineEndTally& TextLineReader::LineEndsMet() {
  SkipLineFeedAfterCr();
  return tally_;
}

bool TextLineReader::AtEnd() {
  SkipLineFeedAfterCr();
  // Zero bytes are gone before lines are found: NULs alone make no line.
  while (Peek() == 0) ++position_;
  return Peek() < 0;
}

bool TextLineReader::ReadLine(std::string& line) {
  line.clear();
  lastLineEnded_ = false;
  if (AtEnd()) return false;
  const char lineEnd = lineFeedEnds_ ? '\n' : '\r';
  bool afterLoneLineFeed = false;
  for (;;) {
    if (position_ >= filled_ && Peek() < 0) return true;
    if (ended_) return true;
    // Take the run of ordinary bytes at once; the rules only concern a few bytes.
    const char* start = chunk_.get() + position_;
    size_t left = filled_ - position_;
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
    const bool endsLine =
        rule_ == LineEnds::Any ? byte == '\r' || byte == '\n' : byte == lineEnd && !(byte == '\r' && afterLoneLineFeed);
    if (endsLine) {
      ++linesEnded_;
      lastLineEnded_ = true;
      // After a CR, what follows tells CR LF from CR alone.
      if (byte == '\r') skipLineFeed_ = true;
      else Tally(LineEnd::LineFeed, linesEnded_);
      return true;
    }
    // A lone LF stays in the line, and so does a CR right after it.
    line += static_cast<char>(byte);
    afterLoneLineFeed = byte == '\n';
  }
}
