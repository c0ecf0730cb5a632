#pragma once
// Reads a text file line by line as the DOS programs that wrote it do: CR ends
// a line and an LF right after it is skipped, NULs are dropped, Ctrl-Z ends
// the file. A file without any CR (written on Linux) takes LF as its line end.
// Files that sysops and hosts edit by hand may take CR LF, LF and CR alike.
#include <memory>
#include <string>

// Which bytes end a line.
enum class LineEnds {
  Dos,  // CR, with an LF after it skipped; a lone LF stays in the line (LF in a file without any CR)
  Any,  // CR LF, LF and CR each end a line: files an editor may have saved partly one way, partly another
};

// The ways a line can end.
enum class LineEnd { CrLf, LineFeed, CarriageReturn };
constexpr int kLineEndKinds = 3;

// The line ends a reader has met: how many lines ended each way, and the first of them.
struct LineEndTally {
  int lines[kLineEndKinds] = {};
  int firstLine[kLineEndKinds] = {};  // numbered from 1; 0 while none ended that way

  // Returns how many lines ended as kind says.
  int Count(LineEnd kind) const { return lines[static_cast<int>(kind)]; }
  // Returns the number of the first line that ended as kind says, 0 when none did.
  int FirstLine(LineEnd kind) const { return firstLine[static_cast<int>(kind)]; }
  // Returns true when lines ended in more than one way.
  bool Mixed() const { return FirstOtherLine() != 0; }
  // Returns the number of the first line that ends otherwise than the first
  // line that ended did; 0 when all ended alike.
  int FirstOtherLine() const;
};

// Returns the line end's name as a sysop would write it: "CR LF", "LF" or "CR".
const char* LineEndName(LineEnd kind);

class TextLineReader {
 public:
  TextLineReader() = default;
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;
  ~TextLineReader();

  // Opens name (matched case-insensitively when the exact name is missing);
  // false when it is no regular file or cannot be opened or read (Error() and
  // NotFound() tell which).
  // Lines then end as rule says.
  bool Open(const std::string& name, LineEnds rule = LineEnds::Dos);
  // Returns the errno of the last Open's failure or of a read that failed
  // since (its lines then end there); 0 while there was none.
  int Error() const { return error_; }
  // Returns true when the last Open failed because no regular file stands
  // under the name, not because one could not be opened or read.
  bool NotFound() const;
  // Reads the next line, without its line end, into line; false at the end of the file.
  bool ReadLine(std::string& line);
  // Returns true when the last line read ended with its line end, false when
  // the end of the file cut it off (or nothing was read).
  bool LastLineEnded() const { return lastLineEnded_; }
  // Returns the line ends of the lines read since Open (the last one's known
  // once what follows its CR is seen; asking looks).
  const LineEndTally& LineEndsMet();
  // Returns true when no further line can be read.
  bool AtEnd();
  // Returns true while a file is open.
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the file; reading then finds the end.
  void Close();

 private:
  // Returns the next byte without taking it, or -1 at the end of the data.
  int Peek();
  // Skips what stands between a line's end and the next line.
  void SkipLineFeedAfterCr();
  // Counts a line end of kind, that of line number.
  void Tally(LineEnd kind, int number);
  // Looks at the open file once, before more than its first block is read;
  // returns false when it is no regular file (its reading then ends).
  bool ConfirmFile();

  int fd_ = -1;
  int error_ = 0;
  LineEnds rule_ = LineEnds::Dos;
  LineEndTally tally_;
  int linesEnded_ = 0;             // lines read with their line end
  bool lineFeedEnds_ = false;      // the file holds no CR: LF ends a line
  bool skipLineFeed_ = false;      // the last line ended with CR: an LF next is part of that end
  bool ended_ = false;             // Ctrl-Z or the end of the file was reached
  bool lastLineEnded_ = false;     // the last line read had its line end
  std::unique_ptr<char[]> chunk_;  // allocated once, never zero-filled: files are read a chunk at a time
  size_t filled_ = 0;
  size_t position_ = 0;
  bool confirmed_ = false;     // the open file was looked at
  long long sizeAtOpen_ = -1;  // its length then; -1 when it is no regular file
  long long readSoFar_ = 0;    // bytes read from it
};
