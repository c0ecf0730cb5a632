#pragma once
// The lines of a typed entry's two files in news style 1 and 2: exact bytes of
// the frames, the title, the posting date and the body, without line ends.
#include <string>
#include <vector>

// What a typed entry is made of.
struct TypedEntry {
  std::string stamp;              // expiration stamp, line 1 of both copies
  std::string postingDate;        // MM-DD-YY
  std::string title;              // 1 to 50 characters
  std::vector<std::string> body;  // 0 to 99 lines of at most 75 characters
};

// Returns the lines of the plain copy in style 1 or 2, stamp first; empty for any other style.
std::vector<std::string> PlainCopyLines(const TypedEntry& entry, int style);

// Returns the lines of the graphics copy in style 1 or 2, with the five
// colours (frame, date digits, date separators, body, title) inserted; empty for any other style.
std::vector<std::string> GraphicsCopyLines(const TypedEntry& entry, int style, const std::vector<std::string>& colours);

// Returns the lines of an imported entry's copy: the stamp, then the imported lines as read.
std::vector<std::string> ImportedCopyLines(const std::string& stamp, const std::vector<std::string>& lines);

// Returns lines as the bytes of an entry file: each line followed by CR LF.
std::string EntryFileBytes(const std::vector<std::string>& lines);
