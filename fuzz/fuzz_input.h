#pragma once
// What the fuzz targets that build entries share: the input taken a byte at a
// time and the colours that stand in for the configured ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Colours that no typed text can hold, each its own, so that they can be taken out again.
inline const std::vector<std::string> kFuzzColours = {"\x1b[0;1;31m", "\x1b[0;1;32m", "\x1b[0;1;33m", "\x1b[0;1;34m",
                                                      "\x1b[0;1;35m"};

// Takes bytes from the input one at a time; zero once it is used up.
struct FuzzInput {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  unsigned char Next() { return at < size ? data[at++] : 0; }
  bool Done() const { return at >= size; }
};
