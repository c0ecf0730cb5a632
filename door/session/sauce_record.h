#pragma once
// The description that art tools append to a file after its end-of-file byte:
// a 128-byte record starting "SAUCE00", an optional comment block ("COMNT"
// and 64-byte lines) before it, and the byte 26 before both. A terminal must
// never get it: its bytes are no text, and may hold escape codes.

// The record's size and where in it the number of comment lines stands.
constexpr long long kSauceRecordBytes = 128;
constexpr long long kSauceCommentCountAt = 104;
constexpr long long kSauceCommentLineBytes = 64;

// Returns how many of the first length bytes of the file open as fd are its
// text: length less a SAUCE record at its end, with the comment block its
// count names when that block is there, and the byte 26 just before them.
// A file without such a record, or that cannot be read, keeps length.
long long LengthBeforeSauce(int fd, long long length);
