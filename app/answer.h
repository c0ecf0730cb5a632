#pragma once
// An answer typed at a prompt of the addition and the line editor.
#include <cstddef>
#include <string>

// Returns the answer of at most most characters, letters upper-cased, trailing blanks removed. May end the program.
std::string Answer(size_t most);

// Returns the answer of at most most characters with letters kept as typed. May end the program.
std::string MixedCaseAnswer(size_t most);

// Keeps letters as typed while it lives (a title, a body line, a file name).
class MixedCaseInput {
 public:
  MixedCaseInput();
  MixedCaseInput(const MixedCaseInput&) = delete;
  MixedCaseInput& operator=(const MixedCaseInput&) = delete;
  ~MixedCaseInput();
};
